#!/usr/bin/python3
"""Compares two report workbooks cell for cell, as openpyxl (.xlsx) or xlrd (.xls) reads them.

Usage: compare_workbooks.py EXPECTED ACTUAL
Prints every difference (sheet names, cell values and types, merged areas) and exits 1 when
there is one, 0 when the workbooks hold the same cells. Formulas compare as their text.
"""
import sys


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheets = {}
    for sheet in book.worksheets:
        cells = {}
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None and cell.value != "":
                    cells[cell.coordinate] = (type(cell.value).__name__, cell.value)
        merged = sorted(str(m) for m in sheet.merged_cells.ranges)
        sheets[sheet.title] = (cells, merged)
    return [s.title for s in book.worksheets], sheets


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = {}
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if cell.ctype == xlrd.XL_CELL_TEXT and cell.value == "":
                    continue
                cells[xlrd.cellname(r, c)] = (cell.ctype, cell.value)
        merged = sorted(sheet.merged_cells)
        sheets[sheet.name] = (cells, merged)
    return book.sheet_names(), sheets


def read(path):
    return read_xls(path) if path.lower().endswith(".xls") else read_xlsx(path)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    names_a, a = read(sys.argv[1])
    names_b, b = read(sys.argv[2])
    problems = []
    if names_a != names_b:
        problems.append("sheets: %r against %r" % (names_a, names_b))
    for name in names_a:
        if name not in b:
            continue
        cells_a, merged_a = a[name]
        cells_b, merged_b = b[name]
        for address in sorted(set(cells_a) | set(cells_b)):
            if cells_a.get(address) != cells_b.get(address):
                problems.append("%s!%s: %r against %r" % (name, address, cells_a.get(address),
                                                          cells_b.get(address)))
        if merged_a != merged_b:
            problems.append("%s merged areas differ" % name)
    for p in problems[:40]:
        print(p)
    if not a or all(not cells for cells, _ in a.values()):
        print("the expected workbook holds no cell")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
