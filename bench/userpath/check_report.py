#!/usr/bin/python3
"""Opens a report with a client nobody here wrote (openpyxl for .xlsx, xlrd for .xls) and
prints, as one JSON line, the first sheet's name, its count of non-empty cells, the sum of its
numeric cells and its count of formulas. Exit 1 when the file does not open."""
import json
import sys


def xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True)
    sheet = book.worksheets[0]
    cells = total = formulas = 0
    for row in sheet.iter_rows(values_only=True):
        for value in row:
            if value is None or value == "":
                continue
            cells += 1
            if isinstance(value, bool):
                continue
            if isinstance(value, (int, float)):
                total += value
            elif isinstance(value, str) and value.startswith("="):
                formulas += 1
    return sheet.title, cells, total, formulas


def xls(path):
    import xlrd
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    cells = total = 0
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            if cell.ctype == xlrd.XL_CELL_TEXT and cell.value == "":
                continue
            cells += 1
            if cell.ctype == xlrd.XL_CELL_NUMBER:
                total += cell.value
    return sheet.name, cells, total, None  # xlrd reads values only


def main():
    path = sys.argv[1]
    try:
        name, cells, total, formulas = (xls if path.lower().endswith(".xls") else xlsx)(path)
    except Exception as error:  # the file does not open: the run does not count
        print(json.dumps({"error": str(error)}))
        return 1
    print(json.dumps({"sheet": name, "cells": cells, "sum": round(total, 6),
                      "formulas": formulas}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
