#!/usr/bin/python3
"""check_kept_items.py REPORT ROWS [--libreoffice]

Checks a summary .xlsx report of ROWS data rows made from tests/summary/fixtures/
kept_items.xlsx: the header keeps the picture and the heading's note, every data row carries
the base row's validation and rules (one range over the data rows, the formula rule counting
from its top row), the footer below the data keeps its note, link and list validation, and
nothing of them stands anywhere else. The template sheet 模版 keeps them as they were.
With --libreoffice, LibreOffice's re-save (and a PDF rendering) is checked instead.
"""
import os
import shutil
import sys
import tempfile
import warnings

warnings.simplefilter("ignore")
import openpyxl  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from kept_items_check import column, compare, empty, libreoffice  # noqa: E402

BASE = 4


def expected(rows):
    want = empty()
    footer = BASE + rows + 1  # the template's row 6 below the data rows
    want["pictures"].add("L1")
    want["notes"] |= {("I3", "本月工作時數"), ("J%d" % footer, "主管核准")}
    want["links"].add(("K%d" % footer, "https://example.org/policy"))
    want["list"].add("L%d" % footer)
    want["decimal"] |= column("I", BASE, rows)
    want["cell_is"] |= column("I", BASE, rows)
    want["expression"] |= column("K", BASE, rows)
    return want


def main(argv):
    report, rows = argv[0], int(argv[1])
    problems = []
    work = tempfile.mkdtemp(prefix="kept-items-") if "--libreoffice" in argv else None
    try:
        if work:
            report = libreoffice(report, work, problems)
        wb = openpyxl.load_workbook(report)
        rule = lambda top: "$K%d>3" % top  # noqa: E731
        compare(wb.worksheets[0], expected(rows), rule, problems)
        compare(wb["模版"], expected(1), rule, problems)
    finally:
        if work:
            shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
