#!/usr/bin/python3
"""Employee names that XML cannot hold as they stand, through both plug-ins.

Usage: hostile_text_test.py PATH-TO-TALLYHOST

Writes a sample folder, gives employees names with U+FFFE, U+FFFF, ill-formed UTF-8, an
encoded surrogate, a code point past U+10FFFF, C0 controls and a literal "_x0041_", exports
them with the monthly and the summary plug-in into .xlsx and .xls reports, and opens every
report with openpyxl or xlrd, with LibreOffice (converted to CSV) and with our own reader.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from tallyhost_tests import (TEMPLATES, begin, copy_with_empty_model, env, export,  # noqa: E402
                             run_cases, write_sample)

TALLYHOST = None
TMP = None
SAMPLE = None

BAD = "\ufffd+"  # ill-formed bytes: one or more replacement characters, nothing else

# (employee number, name stored in the database, the text a reader that decodes the
# spreadsheet escapes shows, as a regular expression; what openpyxl 3.0, which decodes only
# the escaped underscore, shows for .xlsx)
CASES = [
    ("A00001", b"FFFE\xef\xbf\xbex", re.escape("FFFE\ufffex"), "FFFE_xFFFE_x"),
    ("A00002", b"FFFF\xef\xbf\xbfx", re.escape("FFFF\uffffx"), "FFFF_xFFFF_x"),
    ("A00003", b"Bad\xe7\x8ex", "Bad" + BAD + "x", None),
    ("A00004", b"Sur\xed\xa0\x80x", "Sur" + BAD + "x", None),
    ("A00005", b"Big\xf4\x90\x80\x80x", "Big" + BAD + "x", None),
    ("A00006", b"C0\x01\x07\x1fx", re.escape("C0\x01\x07\x1fx"), "C0_x0001__x0007__x001F_x"),
    ("A00007", b"_x0041_", re.escape("_x0041_"), "_x0041_"),
    # openpyxl's shortcut for the escaped underscore loses this one: LibreOffice and ours check it
    ("A00008", b"Lit_x005F_y", re.escape("Lit_x005F_y"), ""),
    ("A00009", b"<&>\"q'", re.escape("<&>\"q'"), "<&>\"q'"),
]

RUNS = [
    # plug-in, title (the template's name), result table, working date, period lines
    ("Tallymonth.KQ", "考勤月報表", "AttenResult", "2024-02-01", "year 2024\nmonth 2\n"),
    ("Tallysum.KQ", "考勤匯總報表", "AttenSum", "2024-03-01", ""),
]


def make_app(name, template):
    app = copy_with_empty_model(SAMPLE, name)
    shutil.copy(os.path.join(TEMPLATES, template), os.path.join(app, "Model", template))
    return app


def report_of(app, run):
    """Runs the export of every employee; returns the report's path."""
    proc, shown = export(app, run)
    reports = [e for e in shown if e["event"] == "report"]
    assert proc.returncode == 0 and len(reports) == 1 and reports[0]["result"] > 0, (
        proc.returncode, proc.stderr, shown[-3:])
    return reports[0]["path"]


def texts_openpyxl(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    return [c.value for sheet in book.worksheets for row in sheet.iter_rows() for c in row
            if isinstance(c.value, str)]


def texts_xlrd(path):
    import xlrd
    book = xlrd.open_workbook(path)
    return [sheet.cell_value(r, c) for sheet in book.sheets() for r in range(sheet.nrows)
            for c in range(sheet.ncols) if isinstance(sheet.cell_value(r, c), str)]


def texts_ours(path):
    proc = subprocess.run([TALLYHOST, "sheet", "dump", path], capture_output=True, env=env(),
                          timeout=300)
    assert proc.returncode == 0, proc.stderr
    dump = json.loads(proc.stdout.decode("utf-8"))
    return [cell["value"] for sheet in dump["sheets"] for cell in sheet["cells"]
            if isinstance(cell.get("value"), str)]


def texts_libreoffice(paths):
    """Every file's first sheet as CSV through one soffice call."""
    out = os.path.join(TMP, "csv")
    os.makedirs(out, exist_ok=True)
    proc = subprocess.run(
        ["soffice", "-env:UserInstallation=file://" + os.path.join(TMP, "lo-profile"),
         "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1",
         "--outdir", out] + paths, capture_output=True, timeout=600)
    result = {}
    for path in paths:
        csv = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".csv")
        assert os.path.isfile(csv), (path, proc.stdout, proc.stderr)
        with open(csv, "rb") as f:
            result[path] = f.read().decode("utf-8")  # well-formed, or this fails
    return result


class HostileNames(unittest.TestCase):
    reports = []

    @classmethod
    def setUpClass(cls):
        for run in RUNS:
            progid, title = run[:2]
            for ext in (".xlsx", ".xls"):
                app = make_app(progid + ext, title + ext)
                cls.reports.append((progid, ext, report_of(app, run)))

    def test_openpyxl_and_xlrd_open_every_report_and_show_the_names(self):
        for progid, ext, path in self.reports:
            texts = texts_openpyxl(path) if ext == ".xlsx" else texts_xlrd(path)
            for number, _, decoded, raw in CASES:
                with self.subTest(progid=progid, ext=ext, case=number):
                    if ext == ".xlsx" and raw == "":
                        continue
                    if ext == ".xlsx" and raw is not None:
                        self.assertIn(raw, texts)
                    else:
                        self.assertTrue(any(re.fullmatch(decoded, t) for t in texts),
                                        [t for t in texts if t[:3] in decoded])

    def test_libreoffice_opens_every_report_and_shows_the_names(self):
        csvs = texts_libreoffice([path for _, _, path in self.reports])
        for progid, ext, path in self.reports:
            cells = re.findall(r'"((?:[^"]|"")*)"', csvs[path])
            cells = [c.replace('""', '"') for c in cells]
            for number, _, decoded, _ in CASES:
                with self.subTest(progid=progid, ext=ext, case=number):
                    self.assertTrue(any(re.fullmatch(decoded, c) for c in cells),
                                    [c for c in cells if c[:3] in decoded])

    def test_our_reader_reads_every_report_back(self):
        for progid, ext, path in self.reports:
            texts = texts_ours(path)
            for number, _, decoded, _ in CASES:
                with self.subTest(progid=progid, ext=ext, case=number):
                    self.assertTrue(any(re.fullmatch(decoded, t) for t in texts),
                                    [t for t in texts if t[:3] in decoded])


def main():
    global TALLYHOST, TMP, SAMPLE
    TALLYHOST = os.path.abspath(sys.argv.pop(1))
    TMP = begin("tally-hostile-text-", TALLYHOST)
    SAMPLE = os.path.join(TMP, "sample")
    write_sample(SAMPLE, 12)
    import sqlite3
    db = sqlite3.connect(os.path.join(SAMPLE, "host.db"))
    for table in ("PersInfo", "AttenResult", "AttenSum"):
        for number, name, _, _ in CASES:
            db.execute("UPDATE %s SET Employee = CAST(? AS TEXT) WHERE EmpID = ?" % table,
                       (name, number))
    db.commit()
    db.close()
    run_cases()


if __name__ == "__main__":
    main()
