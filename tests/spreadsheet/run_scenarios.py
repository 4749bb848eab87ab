#!/usr/bin/python3
"""Checks the engine's saved workbooks with programs nobody here wrote.

  run_scenarios.py XLSX_SCENARIOS FIXTURE_DIR WORK_DIR

1. xlsx_scenarios performs the generators' operations on the fixtures and writes each
   result with its list of checks (values, formulas, styles by cell, merges, widths,
   heights, print area and titles, page breaks, paper and orientation).
2. openpyxl reads every result and runs its checks; round trips are compared with the
   fixture in full (xlsx_compare.py).
3. LibreOffice re-saves all results and fixtures in one call; the checks run again on its
   files (styles there are compared within the file), round trips are compared as
   LibreOffice reads them, and LibreOffice's recalculated results are checked.
"""

import json
import os
import shutil
import subprocess
import sys
import warnings

warnings.simplefilter("ignore")
import openpyxl  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xlsx_compare  # noqa: E402


class Books:
    def __init__(self):
        self.cache = {}

    def get(self, path, data_only=False):
        key = (path, data_only)
        if key not in self.cache:
            self.cache[key] = openpyxl.load_workbook(path, data_only=data_only)
        return self.cache[key]


def cell_of(wb, ref):
    sheet, addr = ref.split("!")
    return wb[sheet][addr]


def normal_area(text):
    if not text:
        return ""
    pieces = text if isinstance(text, list) else text.split(",")
    return ",".join(p.split("!")[-1] for p in pieces)


def run_checks(path, checks, fixture, books, libreoffice):
    problems = []
    wb = books.get(path)
    for kind, a, *rest in checks:
        b = rest[0] if rest else None
        c = rest[1] if len(rest) > 1 else None
        try:
            if kind == "value":
                got = xlsx_compare.value_of(cell_of(wb, a).value)
                want = b
                if isinstance(got, str) and got.startswith("=") and isinstance(want, str):
                    got, want = got.replace(" ", "").upper(), want.replace(" ", "").upper()
                if isinstance(got, float) and isinstance(want, (int, float)):
                    ok = abs(got - want) < 1e-9
                else:
                    ok = got == want
                if not ok:
                    problems.append("%s: %r, expected %r" % (a, got, b))
            elif kind == "same_style":
                if b.startswith("template:"):
                    if libreoffice:
                        continue
                    other = cell_of(books.get(fixture), b[len("template:"):])
                else:
                    other = cell_of(wb, b)
                if xlsx_compare.style_of(cell_of(wb, a)) != xlsx_compare.style_of(other):
                    problems.append("%s: style differs from %s" % (a, b))
            elif kind == "merged":
                got = sorted(str(m) for m in wb[a].merged_cells.ranges)
                if got != sorted(b):
                    problems.append("%s merged: %s, expected %s" % (a, got, sorted(b)))
            elif kind == "height":
                got = wb[a].row_dimensions[b].height
                if got is None or abs(got - c) > 0.01:
                    problems.append("%s row %d height %r, expected %r" % (a, b, got, c))
            elif kind == "width":
                got = wb[a].column_dimensions[b].width
                if got is None or abs(got - c) > (0.1 if libreoffice else 0.001):
                    problems.append("%s column %s width %r, expected %r" % (a, b, got, c))
            elif kind == "print_area":
                got = normal_area(wb[a].print_area)
                if got != b:
                    problems.append("%s print area %r, expected %r" % (a, got, b))
            elif kind == "print_titles":
                got = (wb[a].print_title_rows or "").replace("$", "")
                if got != b:
                    problems.append("%s print titles %r, expected %r" % (a, got, b))
            elif kind == "row_breaks":
                got = [brk.id + 1 for brk in wb[a].row_breaks.brk]
                if got != b:
                    problems.append("%s breaks above rows %s, expected %s" % (a, got, b))
            elif kind == "paper":
                ps = wb[a].page_setup
                if int(ps.paperSize or 1) != b or (ps.orientation or "portrait") != c:
                    problems.append("%s paper %r %r, expected %r %r" % (a, ps.paperSize, ps.orientation, b, c))
            elif kind == "validation":
                got = sorted(str(v.sqref) for v in wb[a].data_validations.dataValidation)
                if b not in got:
                    problems.append("%s validations on %s, expected one on %s" % (a, got, b))
            elif kind == "conditional":
                got = sorted(str(r.sqref) for r in wb[a].conditional_formatting)
                if b not in got:
                    problems.append("%s conditional formats on %s, expected one on %s" % (a, got, b))
            elif kind == "link":
                link = cell_of(wb, a).hyperlink
                got = link.target if link else None
                if got != b:
                    problems.append("%s links to %r, expected %r" % (a, got, b))
            elif kind == "dpi":
                got = wb[a].page_setup.horizontalDpi
                if got is None or int(got) != b:
                    problems.append("%s print quality %r, expected %r" % (a, got, b))
            elif kind == "sheets":
                if wb.sheetnames != a or wb.active.title != b:
                    problems.append("sheets %s active %s, expected %s active %s" % (wb.sheetnames, wb.active.title, a, b))
            elif kind == "is_date":
                cell = cell_of(wb, a)
                if not cell.is_date:
                    problems.append("%s shows %r as %r, not as a date" % (a, cell.value, cell.number_format))
            elif kind == "chart_row":
                charts = wb[a]._charts
                got = charts[0].anchor._from.row + 1 if charts else None
                if got != b:
                    problems.append("%s chart anchored at row %r, expected %r" % (a, got, b))
            elif kind == "comment":
                comment = cell_of(wb, a).comment
                got = comment.text.strip() if comment else None
                if not got or b not in got:
                    problems.append("%s comment %r, expected %r" % (a, got, b))
            elif kind == "result":
                if libreoffice:
                    got = xlsx_compare.value_of(cell_of(books.get(path, True), a).value)
                    if got is None or abs(float(got) - b) > 1e-9:
                        problems.append("%s computes %r, expected %r" % (a, got, b))
            else:
                problems.append("unknown check %s" % kind)
        except Exception as e:  # noqa: BLE001
            problems.append("%s %s: %s: %s" % (kind, a, type(e).__name__, e))
    return problems


def main(argv):
    tool, fixtures, work = argv[:3]
    shutil.rmtree(work, ignore_errors=True)
    out = os.path.join(work, "out")
    lo = os.path.join(work, "lo")
    os.makedirs(out)
    run = subprocess.run([tool, fixtures, out], capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        print("xlsx_scenarios failed:\n" + run.stdout + run.stderr)
        return 1
    results = sorted(f for f in os.listdir(out) if f.endswith(".xlsx"))
    fixture_of = {r: os.path.join(fixtures, r.split("_", 1)[1]) for r in results}
    failures = []
    books = Books()
    for r in results:
        with open(os.path.join(out, r[:-5] + ".checks.json")) as f:
            checks = json.load(f)
        path = os.path.join(out, r)
        for p in run_checks(path, checks, fixture_of[r], books, False):
            failures.append("openpyxl %s: %s" % (r, p))
        if r.startswith("roundtrip_"):
            problems = []
            xlsx_compare.diff(xlsx_compare.describe(fixture_of[r], False),
                              xlsx_compare.describe(path, False), "book", problems)
            failures += ["openpyxl %s: round trip: %s" % (r, p) for p in problems]

    # One LibreOffice call for everything: results and the fixtures they came from.
    os.makedirs(os.path.join(lo, "fixtures"))
    for f in set(fixture_of.values()):
        shutil.copy(f, os.path.join(lo, "fixtures", os.path.basename(f)))
    inputs = [os.path.join(out, r) for r in results] + \
        [os.path.join(lo, "fixtures", os.path.basename(f)) for f in sorted(set(fixture_of.values()))]
    profile = "file://" + os.path.join(work, "lo-profile")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=" + profile, "--convert-to",
                    "xlsx:Calc MS Excel 2007 XML", "--outdir", os.path.join(lo, "resaved")] + inputs,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
    for r in results:
        resaved = os.path.join(lo, "resaved", r)
        if not os.path.exists(resaved):
            failures.append("LibreOffice could not open %s" % r)
            continue
        with open(os.path.join(out, r[:-5] + ".checks.json")) as f:
            checks = json.load(f)
        for p in run_checks(resaved, checks, fixture_of[r], books, True):
            failures.append("LibreOffice %s: %s" % (r, p))
        if r.startswith("roundtrip_"):
            base = os.path.join(lo, "resaved", os.path.basename(fixture_of[r]))
            problems = []
            xlsx_compare.diff(xlsx_compare.describe(base, False),
                              xlsx_compare.describe(resaved, False), "book", problems)
            failures += ["LibreOffice %s: round trip: %s" % (r, p) for p in problems]
    for f in failures:
        print("FAIL " + f)
    print("%d results checked with openpyxl and LibreOffice, %d problems" % (len(results), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
