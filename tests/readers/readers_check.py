#!/usr/bin/python3
"""Every spreadsheet file the product makes, opened by the common readers, shows the same.

    readers_check.py TALLYHOST SOURCE_DIR NODE_MODULES WORK_DIR [--employees N]
                     [--corpus DIR] [--only-monthly-xlsx]

Makes every kind of report (monthly and summary, both formats, from the sample templates and
the rich-template fixtures), takes the sample templates themselves and a `tallyhost sheet
copy` of each corpus file the engine accepts, and reads each file with openpyxl (.xlsx),
xlrd (.xls), LibreOffice headless (which re-saves the files as .xlsx for openpyxl, in one
call for all files), Gnumeric's ssconvert (which re-saves each file in Gnumeric's own format,
read here), ExcelJS (.xlsx) and SheetJS (read_js.js). Every reader
must open every file it supports, list the same sheets and show the same value in every
cell: merged areas compared at their first cell, dates as serial numbers, and formula cells
by the result the file stores, among the readers that read stored results (LibreOffice and
Gnumeric compute their own). Prints the table of file kinds x readers; exit 1 on any
difference. --only-monthly-xlsx makes just the monthly .xlsx report (for a large
--employees run) and prints each reader's cell count.
"""

import argparse
import datetime
import gzip
import json
import math
import os
import shutil
import subprocess
import sys
import warnings
from xml.etree import ElementTree

warnings.simplefilter("ignore")
import openpyxl  # noqa: E402
import xlrd  # noqa: E402
from openpyxl.utils import get_column_letter  # noqa: E402

STORED = ("openpyxl", "xlrd", "exceljs", "sheetjs")  # read the results the file stores
READERS = ("openpyxl", "xlrd", "libreoffice", "gnumeric", "exceljs", "sheetjs")
EPOCH = datetime.datetime(1899, 12, 30)

MONTHLY_SCRIPT = "year 2024\nmonth 2\nnode Root\nconfirm\nclose\n"
SUMMARY_SCRIPT = "node Root\nwagetype 月薪\nconfirm\nclose\n"


# --- the files --------------------------------------------------------------------------

class Maker:
    def __init__(self, tallyhost, source, work, employees):
        self.tallyhost = tallyhost
        self.source = source
        self.work = work
        self.app = os.path.join(work, "app")
        self.out = os.path.join(work, "files")
        os.makedirs(self.out, exist_ok=True)
        self.env = dict(os.environ, TALLY_REGISTRY=os.path.join(work, "components.reg"),
                        QT_QPA_PLATFORM="offscreen", TALLY_VIEWER="none")
        run = subprocess.run([tallyhost, "sample", self.app, "--employees", str(employees)],
                             env=self.env, capture_output=True, text=True, timeout=600)
        if run.returncode != 0:
            sys.exit("tallyhost sample failed:\n" + run.stdout + run.stderr)
        self.files = []  # (kind, path, original or None)
        self.count = 0

    def keep(self, kind, path, original=None):
        self.count += 1
        dest = os.path.join(self.out, "%02d-%s" % (self.count, os.path.basename(path)))
        shutil.move(path, dest) if path.startswith(self.work) else shutil.copy(path, dest)
        self.files.append((kind, dest, original))

    def report(self, kind, progid, title, table, date, template, language, script):
        model = os.path.join(self.app, "Model")
        for name in os.listdir(model):
            os.remove(os.path.join(model, name))
        extension = os.path.splitext(template)[1]
        shutil.copy(template, os.path.join(model, title + extension))
        env = dict(self.env, TALLY_UI_LANG=str(language))
        run = subprocess.run([self.tallyhost, "run", progid, "--app", self.app, "--user", "admin",
                              "--title", title, "--table", table, "--date", date,
                              "--script", "-"], input=script, env=env, capture_output=True,
                             text=True, timeout=1800)
        events = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
        reports = [e for e in events if e.get("event") == "report" and e.get("result", 0) > 0]
        if run.returncode != 0 or len(reports) != 1:
            sys.exit("%s: no report (exit %d):\n%s%s" % (kind, run.returncode, run.stdout[-3000:],
                                                         run.stderr[-3000:]))
        self.keep(kind, reports[0]["path"])

    def monthly(self, kind, title, template, language=1028):
        self.report(kind, "Tallymonth.KQ", title, "AttenResult", "2024-02-01", template,
                    language, MONTHLY_SCRIPT)

    def summary(self, kind, title, table, template, language=1028):
        self.report(kind, "Tallysum.KQ", title, table, "2024-03-01", template, language,
                    SUMMARY_SCRIPT)

    def corpus_copies(self, corpus):
        copies = os.path.join(self.work, "corpus")
        os.makedirs(copies, exist_ok=True)
        refused = 0
        for sub in ("xls", "xlsx"):
            folder = os.path.join(corpus, sub)
            for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
                if not name.lower().endswith("." + sub):
                    continue
                dest = os.path.join(copies, name)
                try:
                    run = subprocess.run([self.tallyhost, "sheet", "copy",
                                          os.path.join(folder, name), dest],
                                         env=self.env, capture_output=True, timeout=120)
                except subprocess.TimeoutExpired:
                    sys.exit("sheet copy of %s: no answer within 120 s" % name)
                if run.returncode != 0:
                    refused += 1  # the engine refuses it with a message: nothing to read
                    continue
                self.count += 1
                original = os.path.join(self.out, "%02d-%s" % (self.count, name))
                shutil.copy(os.path.join(folder, name), original)
                self.keep("corpus copy ." + sub, dest, original)
        return refused


def make_files(args):
    maker = Maker(args.tallyhost, args.source, args.work, args.employees)
    templates = os.path.join(args.source, "samples", "templates")
    if args.only_monthly_xlsx:
        maker.monthly("monthly .xlsx", "考勤月報表", os.path.join(templates, "考勤月報表.xlsx"))
        return maker.files, 0
    for ext in ("xlsx", "xls"):
        for name in sorted(os.listdir(templates)):
            if name.endswith("." + ext):
                maker.keep("sample template ." + ext, os.path.join(templates, name))
        t = lambda name: os.path.join(templates, name + "." + ext)  # noqa: E731
        maker.monthly("monthly ." + ext, "考勤月報表", t("考勤月報表"))
        maker.monthly("monthly ." + ext, "考勤月报表", t("考勤月报表"), 2052)
        maker.summary("summary ." + ext, "考勤匯總報表", "AttenSum", t("考勤匯總報表"))
        maker.summary("summary ." + ext, "考勤汇总报表", "AttenSum", t("考勤汇总报表"), 2052)
        maker.summary("summary ." + ext, "工資明細報表", "PayDetail", t("工資明細報表"))
        maker.summary("summary ." + ext, "工资明细报表", "PayDetail", t("工资明细报表"), 2052)
        maker.summary("summary ." + ext, "部門薪資匯總表", "DeptPaySum", t("部門薪資匯總表"))
    fixtures = os.path.join(args.source, "tests", "monthly", "fixtures")
    xls_fixtures = os.path.join(args.source, "tests", "spreadsheet", "xls", "fixtures")
    for name in ("kept_items.xlsx", "kept_items_lo.xlsx"):
        maker.monthly("monthly, rich template .xlsx", "考勤月報表", os.path.join(fixtures, name))
    maker.monthly("monthly, rich template .xls", "考勤月報表",
                  os.path.join(xls_fixtures, "lo_monthly_extras.xls"))
    maker.summary("summary, rich template .xls", "考勤匯總報表", "AttenSum",
                  os.path.join(xls_fixtures, "lo_summary_extras.xls"))
    refused = maker.corpus_copies(args.corpus) if args.corpus else 0
    return maker.files, refused


# --- the readers ------------------------------------------------------------------------

def plain(value):
    """A cell value as every reader is compared: dates as serial numbers, "" as nothing."""
    if isinstance(value, datetime.datetime):
        return (value - EPOCH).total_seconds() / 86400
    if isinstance(value, datetime.date):
        return float((value - EPOCH.date()).days)
    if isinstance(value, datetime.time):
        return (value.hour * 3600 + value.minute * 60 + value.second +
                value.microsecond / 1e6) / 86400
    if isinstance(value, datetime.timedelta):
        return value.total_seconds() / 86400
    if value == "":
        return None
    return value


def read_openpyxl(path):
    """{"sheets": [...], "cells": {sheet: {ref: [value, formula]}}, "merged": {...}}"""
    formulas = openpyxl.load_workbook(path)
    results = openpyxl.load_workbook(path, data_only=True)
    out = {"sheets": formulas.sheetnames, "cells": {}, "merged": {}}
    for ws in formulas.worksheets:
        stored = results[ws.title]
        cells = out["cells"][ws.title] = {}
        out["merged"][ws.title] = [str(r) for r in ws.merged_cells.ranges]
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is None or type(cell).__name__ == "MergedCell":
                    continue
                formula = isinstance(cell.value, str) and cell.value.startswith("=") and \
                    cell.data_type == "f"
                value = stored[cell.coordinate].value if formula else cell.value
                cells[cell.coordinate] = [plain(value), formula]
    return out


def read_xlrd(path):
    with open(os.devnull, "w") as quiet:
        book = xlrd.open_workbook(path, formatting_info=True, logfile=quiet)
    out = {"sheets": book.sheet_names(), "cells": {}, "merged": {}}
    for sheet in book.sheets():
        cells = out["cells"][sheet.name] = {}
        out["merged"][sheet.name] = [
            "%s%d:%s%d" % (get_column_letter(c1 + 1), r1 + 1, get_column_letter(c2), r2)
            for r1, r2, c1, c2 in sheet.merged_cells]
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                value = cell.value
                if cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    value = bool(value)
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    value = xlrd.error_text_from_code.get(value, "#ERR")
                cells["%s%d" % (get_column_letter(c + 1), r + 1)] = [plain(value), False]
    return out


GNM = "{http://www.gnumeric.org/v10.dtd}"
GNM_VALUE_TYPES = {"20": "bool", "30": "empty", "40": "float", "50": "error", "60": "string"}


def read_gnumeric(path):
    """A workbook in Gnumeric's own file format, as ssconvert saved what Gnumeric read."""
    out = {"sheets": [], "cells": {}, "merged": {}}
    with gzip.open(path) as f:
        root = ElementTree.parse(f).getroot()
    for sheet in root.iter(GNM + "Sheet"):
        name = sheet.findtext(GNM + "Name")
        out["sheets"].append(name)
        out["merged"][name] = [m.text for m in sheet.iter(GNM + "Merge")]
        cells = out["cells"][name] = {}
        for cell in sheet.iter(GNM + "Cell"):
            ref = "%s%d" % (get_column_letter(int(cell.get("Col")) + 1), int(cell.get("Row")) + 1)
            text = cell.text or ""
            kind = GNM_VALUE_TYPES.get(cell.get("ValueType"))
            if cell.get("ExprID") is not None or (kind is None and text.startswith("=")):
                cells[ref] = [None, True]  # Gnumeric keeps the formula, not its result
            elif kind == "float":
                cells[ref] = [float(text), False]
            elif kind == "bool":
                cells[ref] = [text.upper() == "TRUE", False]
            elif kind in ("string", "error"):
                cells[ref] = [plain(text), False]
            if cell.get("Rows") is not None:  # an array formula: its whole area is computed
                top, left = int(cell.get("Row")), int(cell.get("Col"))
                for r in range(top, top + int(cell.get("Rows"))):
                    for c in range(left, left + int(cell.get("Cols"))):
                        cells["%s%d" % (get_column_letter(c + 1), r + 1)] = [None, True]
    return out


def convert(command, files, outdir):
    """Runs a converter that re-saves files into outdir; {file: converted file or None}."""
    os.makedirs(outdir, exist_ok=True)
    done = {}
    extension = ".xlsx" if command == "libreoffice" else ".gnumeric"
    if command == "libreoffice":
        profile = "file://" + os.path.join(os.path.dirname(outdir), "lo-profile")
        # One call for every file: starting LibreOffice costs more than converting.
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=" + profile,
                        "--convert-to", "xlsx", "--outdir", outdir] + files,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3600)
    for path in files:
        target = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + extension)
        if command == "gnumeric":
            subprocess.run(["ssconvert", path, target], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=1800)
        done[path] = target if os.path.exists(target) else None
    return done


def read_all(files, work, node_modules):
    """{path: {reader: view or {"error": text}}} for every reader that supports the file."""
    views = {path: {} for path in files}
    for path in files:
        reader = "openpyxl" if path.endswith(".xlsx") else "xlrd"
        try:
            views[path][reader] = (read_openpyxl if reader == "openpyxl" else read_xlrd)(path)
        except Exception as e:  # noqa: BLE001 - a reader that fails is a finding
            views[path][reader] = {"error": "%s: %s" % (type(e).__name__, e)}
    for converter in ("libreoffice", "gnumeric"):
        for path, target in convert(converter, files, os.path.join(work, converter)).items():
            try:
                if target is None:
                    raise RuntimeError("no converted file")
                views[path][converter] = (read_openpyxl if converter == "libreoffice"
                                          else read_gnumeric)(target)
            except Exception as e:  # noqa: BLE001
                views[path][converter] = {"error": "%s: %s" % (type(e).__name__, e)}
    js_out = os.path.join(work, "js.json")
    run = subprocess.run(["node", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                               "read_js.js"), node_modules, js_out] + files,
                         capture_output=True, text=True, timeout=3600)
    if run.returncode != 0:
        sys.exit("read_js.js failed:\n" + run.stderr[-3000:])
    with open(js_out, encoding="utf-8") as f:
        for path, entry in json.load(f).items():
            for reader, view in entry.items():
                for cells in view.get("cells", {}).values():
                    for entry_ in cells.values():
                        entry_[0] = plain(entry_[0])
                views[path][reader] = view
    return views


# --- the comparison ---------------------------------------------------------------------

def same(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b or (a == b and type(a) is type(b))
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b or math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-9)
    return a == b


def covered(merged):
    """Cells of merged areas other than their first."""
    hidden = set()
    for text in merged:
        first, last = text.split(":") if ":" in text else (text, text)
        c1, r1 = openpyxl.utils.cell.coordinate_from_string(first)
        c2, r2 = openpyxl.utils.cell.coordinate_from_string(last)
        i1 = openpyxl.utils.column_index_from_string(c1)
        i2 = openpyxl.utils.column_index_from_string(c2)
        for r in range(r1, r2 + 1):
            for c in range(i1, i2 + 1):
                if (r, c) != (r1, i1):
                    hidden.add("%s%d" % (get_column_letter(c), r))
    return hidden


def compare(views):
    """[(readers at fault, text)] for one file's views; the reference is openpyxl or xlrd."""
    problems = []
    good = {r: v for r, v in views.items() if "error" not in v}
    for reader, view in views.items():
        if "error" in view:
            problems.append(({reader}, "%s cannot open it: %s" % (reader, view["error"][:300])))
    if not good:
        return problems
    base = "openpyxl" if "openpyxl" in good else ("xlrd" if "xlrd" in good else next(iter(good)))
    sheets = good[base]["sheets"]
    for reader, view in good.items():
        if view["sheets"] != sheets:
            problems.append(({reader}, "%s lists sheets %r, %s %r" % (
                reader, view["sheets"], base, sheets)))
    for sheet in sheets:
        hidden = covered(good[base].get("merged", {}).get(sheet, []))
        refs = set()
        for view in good.values():
            refs.update(view["cells"].get(sheet, {}))
        for ref in sorted(refs - hidden):
            entries = {r: v["cells"].get(sheet, {}).get(ref, [None, False])
                       for r, v in good.items()}
            formula = any(e[1] for e in entries.values())
            if formula:
                # Only the results the file stores: readers that compute their own are free.
                stored = {r: e[0] for r, e in entries.items() if r in STORED}
                values = [v for v in stored.values() if v is not None]
                if values and not all(same(v, values[0]) for v in values):
                    problems.append((set(stored), "%s!%s: stored formula result read as %s" % (
                        sheet, ref, ", ".join("%s %r" % kv for kv in stored.items()))))
                continue
            expected = entries[base][0]
            wrong = {r: e[0] for r, e in entries.items() if not same(e[0], expected)}
            if wrong:
                problems.append((set(wrong), "%s!%s: %s %r, but %s" % (
                    sheet, ref, base, expected,
                    ", ".join("%s %r" % kv for kv in sorted(wrong.items())))))
    return problems


def cell_count(view):
    return sum(len(c) for c in view.get("cells", {}).values()) if "error" not in view else None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tallyhost")
    parser.add_argument("source")
    parser.add_argument("node_modules")
    parser.add_argument("work")
    parser.add_argument("--employees", type=int, default=12)
    parser.add_argument("--corpus")
    parser.add_argument("--only-monthly-xlsx", action="store_true")
    args = parser.parse_args(argv[1:])
    args.node_modules = os.path.abspath(args.node_modules)
    if os.path.exists(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    files, refused = make_files(args)
    paths = [p for _, p, _ in files] + [o for _, _, o in files if o]
    views = read_all(paths, args.work, args.node_modules)

    table = {}  # kind -> reader -> [files agreeing, files read]
    failures = []
    for kind, path, original in files:
        view = views[path]
        unable = set()
        if original:
            # A copy must read no worse than the file it copies. A reader that reads nothing
            # of the original (a Strict file, parts where it does not look) is not held to
            # the copy, and what the readers show differently in the original is theirs.
            most = max([cell_count(v) or 0 for v in views[original].values()] + [0])
            unable = {r for r, v in views[original].items()
                      if "error" in v or (most and not cell_count(v))}
            view = {r: v for r, v in view.items() if r not in unable}
            known = {text for _, text in compare({r: v for r, v in views[original].items()
                                                  if r not in unable})}
        problems = compare(view)
        if original:
            problems = [p for p in problems if p[1] not in known]
        row = table.setdefault(kind, {})
        for reader, seen in views[path].items():
            cell = row.setdefault(reader, [0, 0, 0])
            if reader in unable:
                cell[2] += 1
                continue
            cell[1] += 1
            if "error" not in seen and not any(reader in who for who, _ in problems):
                cell[0] += 1
        if problems:
            failures.append((os.path.basename(path), kind, problems))
        if args.only_monthly_xlsx:
            print("%s: %s" % (os.path.basename(path), ", ".join(
                "%s %s cells" % (r, cell_count(v)) for r, v in views[path].items())))

    width = max(len(k) for k in table) + 2
    print("file kind".ljust(width) + "".join(r.ljust(13) for r in READERS))
    for kind, row in table.items():
        print(kind.ljust(width) + "".join(
            (("%d/%d" % tuple(row[r][:2]) + (" +%d" % row[r][2] if row[r][2] else ""))
             if r in row else "-").ljust(13) for r in READERS))
    print("(files read alike / files the reader supports; +N: corpus files whose original that"
          " reader cannot read;\n %d corpus files the engine refuses with a message)" % refused)
    for name, kind, problems in failures:
        print("\n%s (%s): %d differences" % (name, kind, len(problems)))
        for _, text in problems[:20]:
            print("  " + text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
