#!/usr/bin/env python3
"""Prints the given cells of an .xlsx file's first sheet as openpyxl reads them.

usage: read_cells.py FILE CELL...   (one line per cell: CELL<TAB>value or formula)
"""
import sys

import openpyxl


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) > 1 else 2
    sheet = openpyxl.load_workbook(argv[1]).worksheets[0]
    for cell in argv[2:]:
        value = sheet[cell].value
        print(f"{cell}\t{'' if value is None else value}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
