#!/usr/bin/python3
"""`tallyhost sheet calc` and the reasons `sheet dump` gives for formulas without a result.

    sheet_calc_test.py TALLYHOST

A workbook LibreOffice calculated agrees (exit 0); the same file with one stored result
changed lists that formula (address, formula, stored, calculated) and exits 1; a formula the
engine cannot calculate is listed with its reason, which `sheet dump` gives too."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import lo_recalc  # noqa: E402


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def rewrite(src, dst, part, fn):
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == part:
                data = fn(data.decode("utf-8")).encode("utf-8")
            zout.writestr(item, data)


def main(argv):
    tallyhost = argv[1]
    base = os.environ.get("TALLY_TEST_TMP") or tempfile.gettempdir()
    work = tempfile.mkdtemp(prefix="sheet-calc.", dir=base)
    try:
        plain = os.path.join(work, "book.xlsx")
        book = openpyxl.Workbook()
        ws = book.active
        ws.title = "Data"
        for r, v in enumerate([8, 9.5, 7, 8.25], 1):
            ws.cell(row=r, column=1, value=v)
        ws["B1"] = "=SUM(A1:A4)"
        ws["B2"] = "=ROUND(AVERAGE(A1:A4),2)"
        ws["B3"] = '=IF(B1>30,"足勤","缺勤")'
        ws["B4"] = '=TEXT(DATE(2024,2,29),"yyyy年m月d日")'
        book.save(plain)
        calculated = lo_recalc.recalculate([plain], work)[plain]
        run = subprocess.run([tallyhost, "sheet", "calc", calculated], capture_output=True,
                             text=True)
        if run.returncode != 0 or "formulas 4, calculated 4, stored results 4, agreeing 4" \
                not in run.stdout:
            fail("LibreOffice's results do not agree: %d\n%s%s" % (run.returncode, run.stdout,
                                                                   run.stderr))
        # One stored result made wrong, one formula the engine cannot calculate.
        changed = os.path.join(work, "changed.xlsx")

        def edit(xml):
            xml = re.sub(r'(<c r="B1"[^>]*>(?:<f[^>]*>[^<]*</f>)?<v>)[^<]*', r"\g<1>31", xml)
            return xml.replace("</sheetData>",
                               '<row r="9"><c r="B9"><f>NOSUCH(A1)</f><v>5</v></c></row>'
                               "</sheetData>")

        rewrite(calculated, changed, "xl/worksheets/sheet1.xml", edit)
        run = subprocess.run([tallyhost, "sheet", "calc", changed], capture_output=True,
                             text=True)
        lines = run.stdout.splitlines()
        if run.returncode != 1:
            fail("a differing result should exit 1, not %d\n%s" % (run.returncode, run.stdout))
        if "Data!B1\t=SUM(A1:A4)\t31\t32.75" not in lines:
            fail("the differing formula is not listed:\n" + run.stdout)
        if "Data!B9\t=NOSUCH(A1)\t5\t(none: unknown function NOSUCH)" not in lines:
            fail("the formula without a result is not listed with its reason:\n" + run.stdout)
        dump = json.loads(subprocess.run([tallyhost, "sheet", "dump", changed],
                                         capture_output=True, text=True).stdout)
        cells = {c["address"]: c for c in dump["sheets"][0]["cells"]}
        # B9 keeps the result the file stores (nothing was edited), with the reason it
        # cannot be checked; opened and saved after an edit it has none.
        if cells["B9"].get("uncalculated") != "unknown function NOSUCH" or cells["B9"]["value"] != 5:
            fail("sheet dump gives no reason for B9: %r" % cells["B9"])
        if "noResult" in cells["B1"] or "uncalculated" in cells["B1"]:
            fail("B1 has a result: %r" % cells["B1"])
        usage = subprocess.run([tallyhost, "sheet", "calc"], capture_output=True, text=True)
        if usage.returncode != 2 or "calc expects one FILE" not in usage.stderr:
            fail("sheet calc without a file: %d %s" % (usage.returncode, usage.stderr))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
