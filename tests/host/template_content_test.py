#!/usr/bin/python3
"""Reports that cannot be written because of what a cell holds, through `tallyhost run` and
`tallyhost template check`, as a user meets them.

Usage: template_content_test.py PATH-TO-TALLYHOST

A template cell the format cannot hold is named as the user finds it: the template file in
Model, its sheet and its own cell (not the report's, which the day rows and data rows moved),
and the cause; the template check says the same. A value the run wrote from the database is
named as the report's cell with the employee and the field it came from.
"""

import os
import re
import shutil
import sqlite3
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from tallyhost_tests import (TEMPLATES, begin, copy_with_empty_model, env, export,  # noqa: E402
                             run_cases, write_sample)

TALLYHOST = None
SAMPLE = None

LONG = "y" * 40000
MONTHLY = ("Tallymonth.KQ", "考勤月報表", "AttenResult", "2024-02-01", "year 2024\nmonth 2\n")
SUMMARY = ("Tallysum.KQ", "考勤匯總報表", "AttenSum", "2024-03-01", "")


def with_long_cell(source, target, cell):
    """The .xlsx template source with an inline text of 40,000 characters in a cell."""
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w",
                                                         zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                text = data.decode("utf-8")
                element = re.compile(r'<c r="%s"( s="\d+")?[^>]*?(/>|>.*?</c>)' % cell)
                found = element.search(text)
                assert found, (source, cell)
                text = (text[:found.start()] + '<c r="%s"%s t="inlineStr"><is><t>%s</t></is></c>'
                        % (cell, found.group(1) or "", LONG) + text[found.end():])
                data = text.encode("utf-8")
            zout.writestr(item, data)


def boxes_of(app, run):
    """Runs the export of every employee; gives the texts of the boxes it showed."""
    _, shown = export(app, run)
    return [e["text"] for e in shown if e["event"] == "msgbox"]


def check(app, template, run):
    progid, _, table, _, _ = run
    args = [TALLYHOST, "template", "check", template, "--db",
            "sqlite:" + os.path.join(app, "host.db"), "--table", table, "--lang", "1028"]
    if progid == "Tallysum.KQ":
        args.append("--summary")
    proc = subprocess.run(args, capture_output=True, env=env(), timeout=600)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


class TemplateCells(unittest.TestCase):
    # run, template, the template's cell, its sheet
    CASES = [
        (MONTHLY, "考勤月報表.xlsx", "C7", "考勤月報表"),  # below the day rows
        (MONTHLY, "考勤月報表.xlsx", "M6", "考勤月報表"),  # the Sunday pattern of the day rows
        (SUMMARY, "考勤匯總報表.xlsx", "B6", "考勤匯總"),  # a footer row under the data rows
    ]

    def test_the_run_and_the_check_name_the_template_file_and_its_cell(self):
        for n, (run, name, cell, sheet) in enumerate(self.CASES):
            with self.subTest(template=name, cell=cell):
                app = copy_with_empty_model(SAMPLE, "template-%d" % n)
                template = os.path.join(app, "Model", name)
                with_long_cell(os.path.join(TEMPLATES, name), template, cell)
                expected = ("模版 %s 的內容無法存入報表，請在模版中修改。\n工作表「%s」的儲存格 %s："
                            "text longer than the 32767 characters a cell holds" %
                            (template, sheet, cell))
                boxes = boxes_of(app, run)
                self.assertIn("1004:" + expected, boxes)
                self.assertFalse([b for b in boxes if "Excel" + os.sep in b], boxes)
                code, out = check(app, template, run)
                self.assertEqual(code, 1, out)
                # The check indents the lines of each box.
                self.assertIn("  1004:" + expected.replace("\n", "\n  "), out)


class WrittenCells(unittest.TestCase):
    # run, template, the value given to employee A00001's name, the template's field, the
    # report cell and the cause
    CASES = [
        (MONTHLY, "考勤月報表.xlsx", LONG, "[姓名]", "E2", "holds at most 32767 characters"),
        (MONTHLY, "考勤月報表.xls", LONG, "[姓名]", "E2", "holds at most 32767 characters"),
        (MONTHLY, "考勤月報表.xls", "=XLOOKUP(1,A1:A2,B1:B2)", "[姓名]", "E2",
         "formula =XLOOKUP(1,A1:A2,B1:B2): function XLOOKUP has no .xls form"),
        (SUMMARY, "考勤匯總報表.xlsx", LONG, "[姓名]", "C4", "holds at most 32767 characters"),
        (SUMMARY, "考勤匯總報表.xls", "=XLOOKUP(1,A1:A2,B1:B2)", "[姓名]", "C4",
         "formula =XLOOKUP(1,A1:A2,B1:B2): function XLOOKUP has no .xls form"),
    ]

    def test_a_database_value_is_named_by_the_report_cell_employee_and_field(self):
        for n, (run, name, value, field, cell, cause) in enumerate(self.CASES):
            with self.subTest(template=name, value=value[:12]):
                app = copy_with_empty_model(SAMPLE, "written-%d" % n)
                shutil.copy(os.path.join(TEMPLATES, name), os.path.join(app, "Model", name))
                with sqlite3.connect(os.path.join(app, "host.db")) as db:
                    db.execute("UPDATE %s SET Employee = ? WHERE EmpID = 'A00001'" % run[2],
                               (value,))
                boxes = boxes_of(app, run)
                named = [b for b in boxes if "寫入的是員工 A00001 的 %s 資料" % field in b]
                self.assertEqual(len(named), 1, boxes)
                self.assertRegex(named[0], r"^1004:報表 .*%s.* 無法儲存：工作表「%s」的儲存格 %s "
                                 % (re.escape(os.path.join(app, "Excel", "")), run[1], cell))
                self.assertIn(cause, named[0])


def main():
    global TALLYHOST, SAMPLE
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    TALLYHOST = os.path.abspath(sys.argv.pop(1))
    SAMPLE = os.path.join(begin("template-content.", TALLYHOST), "sample")
    write_sample(SAMPLE, 3)
    run_cases()


if __name__ == "__main__":
    main()
