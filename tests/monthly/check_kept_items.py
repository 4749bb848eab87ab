#!/usr/bin/python3
"""check_kept_items.py REPORT BLOCKS [--libreoffice]

Checks a monthly .xlsx report made from tests/monthly/fixtures/kept_items*.xlsx for the
period 26 January to 25 February (31 day rows, blocks of 36 rows): every block carries the
template's picture, notes, links, validations and conditional formats at the same place
relative to the block, and nothing of them stands anywhere else. The template sheet 模版
carries them once, with the pattern rows' rules grown over the 31 day rows.

Read with openpyxl; with --libreoffice the report is first re-saved by LibreOffice (and
rendered to PDF), so LibreOffice's reading of the file is checked too. Exit 1 with every
difference listed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings

warnings.simplefilter("ignore")
import openpyxl  # noqa: E402
from openpyxl.utils import get_column_letter, range_boundaries  # noqa: E402

BLOCK = 36
FIRST_DAY, DAYS = 4, 31
FOOTER = 36  # the template's row 8 after 28 more day rows
problems = []


def cells_of(sqref):
    out = set()
    for piece in str(sqref).split():
        c1, r1, c2, r2 = range_boundaries(piece)
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                out.add("%s%d" % (get_column_letter(c), r))
    return out


def column(letter, first, count):
    return {"%s%d" % (letter, r) for r in range(first, first + count)}


def expected(starts):
    want = {"pictures": set(), "notes": set(), "links": set(), "list": set(), "decimal": set(),
            "cell_is": set(), "expression": set()}
    for s in starts:
        want["pictures"].add("K%d" % s)
        want["notes"].add(("H%d" % (s + 2), "每日工作時數"))
        want["notes"].add(("K%d" % (s + FOOTER - 1), "主管簽名"))
        want["links"].add(("L%d" % (s + FOOTER - 1), "https://example.org/policy"))
        want["links"].add(("M%d" % (s + FOOTER - 1), "#A1"))
        want["list"].add("K%d" % (s + FOOTER - 1))
        day = s + FIRST_DAY - 1
        want["decimal"] |= column("H", day, DAYS)
        want["cell_is"] |= column("H", day, DAYS)
        want["expression"] |= column("J", day, DAYS)
    return want


def found(ws):
    got = {"pictures": set(), "notes": set(), "links": set(), "list": set(), "decimal": set(),
           "cell_is": set(), "expression": set()}
    for img in ws._images:
        got["pictures"].add("%s%d" % (get_column_letter(img.anchor._from.col + 1),
                                      img.anchor._from.row + 1))
    for row in ws.iter_rows():
        for cell in row:
            if cell.comment:
                got["notes"].add((cell.coordinate, cell.comment.text.strip()))
            if cell.hyperlink:
                link = cell.hyperlink
                target = link.target or ("#" + (link.location or ""))
                got["links"].add((cell.coordinate, target))
    for dv in ws.data_validations.dataValidation:
        if dv.type in ("list", "decimal"):
            got[dv.type] |= cells_of(dv.sqref)
        else:
            problems.append("%s: a %s validation on %s" % (ws.title, dv.type, dv.sqref))
    for cf in ws.conditional_formatting:
        for rule in cf.rules:
            if rule.type == "cellIs":
                got["cell_is"] |= cells_of(cf.sqref)
            elif rule.type == "expression":
                got["expression"] |= cells_of(cf.sqref)
                # The relative reference counts from the rule's top-left cell.
                top = min(r.min_row for r in cf.sqref.ranges)
                if rule.formula != ["$J%d>0" % top]:
                    problems.append("%s: the rule on %s says %s, expected $J%d>0" %
                                    (ws.title, cf.sqref, rule.formula, top))
            else:
                problems.append("%s: a %s rule on %s" % (ws.title, rule.type, cf.sqref))
    return got


def compare(ws, starts):
    want, got = expected(starts), found(ws)
    for kind in want:
        missing = sorted(want[kind] - got[kind], key=str)
        stray = sorted(got[kind] - want[kind], key=str)
        if missing:
            problems.append("%s %s missing: %s" % (ws.title, kind, missing[:6]))
        if stray:
            problems.append("%s %s stray: %s" % (ws.title, kind, stray[:6]))


def libreoffice(report, work):
    profile = "file://" + os.path.join(work, "profile")
    for target in ("xlsx:Calc MS Excel 2007 XML", "pdf"):
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=" + profile,
                        "--convert-to", target, "--outdir", os.path.join(work, "out"), report],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
    stem = os.path.splitext(os.path.basename(report))[0]
    pdf = os.path.join(work, "out", stem + ".pdf")
    with open(pdf, "rb") as f:
        if not re.search(rb"/Subtype\s*/Image", f.read()):
            problems.append("LibreOffice's rendering shows no picture")
    return os.path.join(work, "out", stem + ".xlsx")


def main(argv):
    report, blocks = argv[0], int(argv[1])
    work = None
    if "--libreoffice" in argv:
        work = tempfile.mkdtemp(prefix="kept-items-")
        report = libreoffice(report, work)
    try:
        wb = openpyxl.load_workbook(report)
        compare(wb.worksheets[0], [BLOCK * n + 1 for n in range(blocks)])
        compare(wb["模版"], [1])
    finally:
        if work:
            shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
