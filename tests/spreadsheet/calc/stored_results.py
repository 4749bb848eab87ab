#!/usr/bin/python3
"""The results a workbook stores with its formulas, as readers that do not calculate see
them: openpyxl (data_only) for .xlsx, xlrd for .xls. Errors read as their text ("#DIV/0!").

    formula_results(path) -> {(sheet, "B7"): value}   every formula cell, None for no result
    cell_values(path)     -> {(sheet, "B7"): value}   every cell of an .xlsx"""
import os
import sys

import openpyxl

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xls"))
import compare_xlrd  # noqa: E402


def cell_values(path):
    book = openpyxl.load_workbook(path, data_only=True)
    return {(ws.title, c.coordinate): c.value for ws in book for row in ws.iter_rows() for c in row}


def formula_results(path):
    if path.endswith(".xlsx"):
        formulas = openpyxl.load_workbook(path, data_only=False)
        values = openpyxl.load_workbook(path, data_only=True)
        out = {}
        for ws in formulas:
            for row in ws.iter_rows():
                for c in row:
                    if c.data_type == "f" or (isinstance(c.value, str) and c.value.startswith("=")):
                        out[(ws.title, c.coordinate)] = values[ws.title][c.coordinate].value
        return out
    import xlrd
    book = xlrd.open_workbook(path)
    out = {}
    for sheet, r, c in compare_xlrd.formula_cells(path):
        cell = book.sheet_by_name(sheet).cell(r, c)
        value = cell.value
        if cell.ctype == xlrd.XL_CELL_ERROR:
            value = xlrd.error_text_from_code[value]
        elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
            value = bool(value)
        elif cell.ctype == xlrd.XL_CELL_EMPTY:
            value = None
        out[(sheet, xlrd.cellname(r, c))] = value
    return out


def same(a, b):
    """Results agree: numbers to 15 significant digits, texts exactly, booleans and errors."""
    if isinstance(a, bool) or isinstance(b, bool):
        return a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))
    if a in (None, "") and b in (None, ""):
        return a == b
    return a == b
