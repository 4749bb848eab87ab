#!/usr/bin/python3
"""`tallyhost template check --summary` on the summary test templates.

    template_check_test.py TALLYHOST FIXTURES

Writes the sample database, then checks that an accepted template reports its markers,
title cell, fields and totals with exit status 0, and that refused ones give exit status 1
with the generator's own messages."""
import os
import shutil
import subprocess
import sys
import tempfile

CASES = [
    # fixture, exit status, texts the report must hold
    ("edge_case.xlsx", 0, ["column end \"結束\": I1, 8 columns", "row end \"結束\": A9, 8 rows",
                           "base point \"行基準點\": A5", "Title cell [標題]: B1",
                           "E5 body [出勤天數] -> AttDays", "F7 {F}",
                           "[AttDays]+[OTDays]  AS [G]", "Result: accepted"]),
    ("edge_case.xls", 0, ["Title cell [標題]: B1", "Result: accepted"]),
    ("header_field.xlsx", 0, ["F2 header [部門] -> Dept", "F2 -> Dept (header"]),
    ("no_title.xlsx", 1, ["Title cell [標題]: none", "Result: refused",
                          "模版沒有標題儲存格 [標題]，無法輸出。"]),
    ("no_title.xls", 1, ["模版沒有標題儲存格 [標題]，無法輸出。"]),
    ("total_bad_column.xlsx", 1, ["C4 {ZZZZ}", "Result: refused",
                                  "模版的合計儲存格 C4 {ZZZZ} 沒有指向此格式可用的欄（A 到 XFD）"]),
    ("total_bad_column.xls", 1, ["模版的合計儲存格 C4 {ZZZZ} 沒有指向此格式可用的欄（A 到 IV）"]),
    ("bad_expression.xlsx", 1, ["The database rejects the summary statement",
                                "no such column: 不存在欄", "Result: refused"]),
    ("end_in_a1.xlsx", 1, ["Result: refused", "模版沒有行結束標誌，無法輸出。",
                           "模版沒有列結束標誌，無法輸出。"]),
    ("no_field.xls", 1, ["[不存在的欄位] -> not in the catalogue", "模版沒有可用的欄位。",
                         "欄位必須以'['、']'括起來。"]),
]


# Templates and tables of the wrong kind: path under the source tree, table, texts.
KIND_CASES = [
    # a monthly template read as a summary one, against the summary table
    ("samples/templates/考勤月報表.xlsx", "AttenSum", ["模版沒有標題儲存格 [標題]，無法輸出。"]),
    # a summary template against the attendance-result table: no Yea, Mon or its captions
    ("samples/templates/考勤匯總報表.xlsx", "AttenResult",
     ["The database rejects the summary statement", "no such column",
      "(AttenResult lacks Yea, Mon: it is no summary table)"]),
    ("samples/templates/考勤匯總報表.xls", "AttenResult",
     ["The database rejects the summary statement"]),
]


def main(argv):
    tallyhost, fixtures = argv[1], argv[2]
    base = os.environ.get("TALLY_TEST_TMP") or tempfile.gettempdir()
    os.makedirs(base, exist_ok=True)
    work = tempfile.mkdtemp(prefix="summary-check.", dir=base)
    failures = 0
    try:
        env = dict(os.environ, TALLY_REGISTRY=os.path.join(work, "components.reg"))
        app = os.path.join(work, "app")
        done = subprocess.run([tallyhost, "sample", app, "--no-register"], env=env,
                              capture_output=True, text=True)
        if done.returncode != 0:
            print(done.stdout + done.stderr)
            return 1
        source = os.path.normpath(os.path.join(fixtures, "..", "..", ".."))
        runs = [(os.path.join(fixtures, f), "AttenSum", status, texts)
                for f, status, texts in CASES]
        runs += [(os.path.join(source, f), table, 1, texts) for f, table, texts in KIND_CASES]
        for path, table, status, texts in runs:
            fixture = os.path.relpath(path, source)
            run = subprocess.run([tallyhost, "template", "check", path,
                                  "--db", "sqlite:" + os.path.join(app, "host.db"),
                                  "--table", table, "--summary", "--lang", "1028"],
                                 env=env, capture_output=True, text=True)
            missing = [t for t in texts if t not in run.stdout]
            if run.returncode != status or missing:
                failures += 1
                print("FAIL %s: exit %d (expected %d), missing %r\n%s%s" % (
                    fixture, run.returncode, status, missing, run.stdout, run.stderr))
            else:
                print("ok", fixture)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
