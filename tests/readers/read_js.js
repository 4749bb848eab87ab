// Reads spreadsheet files with ExcelJS and SheetJS and prints, as one JSON object, each
// file's sheet names and cells: {"file": {"exceljs": {...}, "sheetjs": {...}}}, where a
// reader's entry is {"sheets": [names], "cells": {sheet: {"A1": [value, isFormula]}}} or
// {"error": text}. Dates become serial day numbers, errors their "#..." text.
//   node read_js.js NODE_MODULES OUT.json FILE...
'use strict';
const path = require('path');
const modules = process.argv[2];
const fs = require('fs');
const ExcelJS = require(path.join(modules, 'exceljs'));
const XLSX = require(path.join(modules, 'xlsx'));

const kEpoch = Date.UTC(1899, 11, 30);

function serial(date) {
  return (date.getTime() - kEpoch) / 86400000;
}

function plain(value) {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) return serial(value);
  if (typeof value !== 'object') return value;
  if (value.richText) return value.richText.map((run) => run.text).join('');
  if (value.error !== undefined) return value.error;
  if ('text' in value && 'hyperlink' in value) return plain(value.text);
  if ('result' in value) return plain(value.result);
  return null;
}

function isFormula(value) {
  return value !== null && typeof value === 'object' &&
      (value.formula !== undefined || value.sharedFormula !== undefined);
}

async function readExcelJS(file) {
  const book = new ExcelJS.Workbook();
  await book.xlsx.readFile(file);
  const out = {sheets: [], cells: {}};
  book.eachSheet((sheet) => {
    out.sheets.push(sheet.name);
    const cells = (out.cells[sheet.name] = {});
    sheet.eachRow({includeEmpty: false}, (row) => {
      row.eachCell({includeEmpty: false}, (cell) => {
        if (cell.isMerged && cell.master !== cell) return;  // shows the first cell's value
        cells[cell.address] = [plain(cell.value), isFormula(cell.value)];
      });
    });
  });
  // ExcelJS lists sheets by their id; the workbook's order is that of book.worksheets.
  out.sheets = book.worksheets.map((sheet) => sheet.name);
  return out;
}

function readSheetJS(file) {
  const book = XLSX.readFile(file, {cellFormula: true, cellDates: false, cellNF: false});
  const out = {sheets: book.SheetNames.slice(), cells: {}};
  for (const name of book.SheetNames) {
    const sheet = book.Sheets[name];
    const cells = (out.cells[name] = {});
    for (const address of Object.keys(sheet)) {
      if (address[0] === '!') continue;
      const cell = sheet[address];
      let value = cell.v;
      if (cell.t === 'e') value = cell.w;
      if (cell.t === 'z') value = null;
      cells[address] = [value === undefined ? null : value, cell.f !== undefined];
    }
  }
  return out;
}

async function main() {
  const result = {};
  for (const file of process.argv.slice(4)) {
    const entry = (result[file] = {});
    if (file.toLowerCase().endsWith('.xlsx')) {
      try {
        entry.exceljs = await readExcelJS(file);
      } catch (e) {
        entry.exceljs = {error: String(e && e.message ? e.message : e)};
      }
    }
    try {
      entry.sheetjs = readSheetJS(file);
    } catch (e) {
      entry.sheetjs = {error: String(e && e.message ? e.message : e)};
    }
  }
  fs.writeFileSync(process.argv[3], JSON.stringify(result));
}

main().catch((e) => {
  console.error(e);
  process.exit(2);
});
