#!/usr/bin/python3
"""check_kept_items.py REPORT BLOCKS [--libreoffice]

Checks a monthly .xlsx report made from tests/monthly/fixtures/kept_items*.xlsx for the
period 26 January to 25 February (31 day rows, blocks of 36 rows): every block carries the
template's picture, notes, links, validations and conditional formats at the same place
relative to the block, and nothing of them stands anywhere else. The template sheet 模版
carries them once, with the pattern rows' rules grown over the 31 day rows; each sheet's local
name points at its own sheet.

Read with openpyxl; with --libreoffice the report is first re-saved by LibreOffice (and
rendered to PDF), so LibreOffice's reading of the file is checked too. Exit 1 with every
difference listed.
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

BLOCK = 36
FIRST_DAY, DAYS = 4, 31
FOOTER = 36  # the template's row 8 after 28 more day rows


def expected(starts):
    want = empty()
    for s in starts:
        footer = s + FOOTER - 1
        want["pictures"].add("K%d" % s)
        want["notes"] |= {("H%d" % (s + 2), "每日工作時數"), ("K%d" % footer, "主管簽名")}
        want["links"] |= {("L%d" % footer, "https://example.org/policy"), ("M%d" % footer, "#A1")}
        want["list"].add("K%d" % footer)
        day = s + FIRST_DAY - 1
        want["decimal"] |= column("H", day, DAYS)
        want["cell_is"] |= column("H", day, DAYS)
        want["expression"] |= column("J", day, DAYS)
    return want


def main(argv):
    report, blocks = argv[0], int(argv[1])
    problems = []
    work = tempfile.mkdtemp(prefix="kept-items-") if "--libreoffice" in argv else None
    try:
        if work:
            report = libreoffice(report, work, problems)
        wb = openpyxl.load_workbook(report)
        rule = lambda top: "$J%d>0" % top  # noqa: E731
        compare(wb.worksheets[0], expected([BLOCK * n + 1 for n in range(blocks)]), rule, problems)
        compare(wb["模版"], expected([1]), rule, problems)
        # The report sheet is a copy of the template sheet: its local name points at itself
        # (at nothing once its rows 1:200 went), the template's at the moved approval cell.
        for name in wb.defined_names.definedName:
            if name.name != "Approval":
                continue
            want = {0: "考勤月報表!#REF!", 1: "模版!$K$36"}.get(name.localSheetId)
            if name.attr_text.replace("'", "") != want:
                problems.append("local name of sheet %s: %s, expected %s" %
                                (name.localSheetId, name.attr_text, want))
    finally:
        if work:
            shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
