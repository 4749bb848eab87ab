#!/usr/bin/python3
"""Monthly and summary reports over templates with footer formulas, in both formats: every
result the report stores equals LibreOffice's hard recalculation of the same file, and no
formula is left without one.

    footer_reports_check.py TALLYHOST

Writes the sample application folder (50 employees), puts templates with the footer
formulas of attendance and payroll sheets into its Model folder (a difference per day
=H4-8, AVERAGE, IF, COUNTIF, MAX, ROUND over a defined name, TEXT, a reference to another
sheet; the .xls forms converted by LibreOffice), runs each report through `tallyhost run`
and compares. Exit 1 with the differences listed."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
from openpyxl.workbook.defined_name import DefinedName

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import lo_recalc  # noqa: E402
import stored_results  # noqa: E402

TEMPLATES = os.path.join(HERE, "..", "..", "..", "samples", "templates")


def add_name(book, name, text):
    if hasattr(book.defined_names, "append"):  # openpyxl 3.0
        book.defined_names.append(DefinedName(name, attr_text=text))
    else:
        book.defined_names[name] = DefinedName(name, attr_text=text)


def monthly_template(path):
    book = openpyxl.load_workbook(os.path.join(TEMPLATES, "考勤月報表.xlsx"))
    ws = book["考勤月報表"]
    book["說明"]["B1"] = 8
    add_name(book, "標準工時", "說明!$B$1")
    ws["M4"] = "=H4-8"                                   # each day's difference
    ws["A8"] = "=說明!$B$1*K7"                            # another sheet
    ws["H8"] = '=IF(K7>=20,"足勤","缺勤")'
    ws["K8"] = '=COUNTIF(H7:L7,">10")+MAX(H7:J7)'
    ws["L8"] = "=ROUND(AVERAGE(H7:J7)/標準工時,1)"          # a defined name
    ws["M8"] = '=TEXT(I7,"0.00")&"h"'
    book.save(path)


def summary_template(path):
    book = openpyxl.load_workbook(os.path.join(TEMPLATES, "考勤匯總報表.xlsx"))
    ws = book["考勤匯總"]
    book["說明"]["B1"] = 8
    add_name(book, "標準工時", "說明!$B$1")
    ws["M4"] = "=I4-G4*標準工時"
    ws["C6"] = "=AVERAGE(I5:J5)"
    ws["D6"] = '=IF(G5>0,"有出勤","無出勤")'
    ws["E6"] = '=COUNTIF(F5:M5,">100")'
    ws["H6"] = "=MAX(F5:M5)"
    ws["I6"] = "=ROUND(I5/G5,2)"
    ws["K6"] = '=TEXT(I5/8,"#,##0.0")'
    ws["L6"] = "=說明!$B$1*G5"
    book.save(path)


def to_xls(xlsx, out_dir):
    profile = tempfile.mkdtemp(prefix="lo-xls.", dir=out_dir)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + profile,
                    "--convert-to", "xls:MS Excel 97", "--outdir", out_dir, xlsx],
                   capture_output=True, timeout=300, check=False)
    shutil.rmtree(profile, ignore_errors=True)
    return os.path.splitext(xlsx)[0] + ".xls"


def run_report(tallyhost, app, progid, title, table, date, script, env):
    run = subprocess.run([tallyhost, "run", progid, "--app", app, "--user", "admin", "--title",
                          title, "--table", table, "--date", date, "--script", "-"],
                         input=script, env=env, capture_output=True, text=True, timeout=900)
    events = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
    reports = [e for e in events if e.get("event") == "report"]
    if run.returncode != 0 or not reports:
        raise RuntimeError("%s: exit %d\n%s%s" % (title, run.returncode, run.stdout[-2000:],
                                                   run.stderr[-2000:]))
    return reports[0]["path"]


def main(argv):
    tallyhost = argv[1]
    base = os.environ.get("TALLY_TEST_TMP") or tempfile.gettempdir()
    os.makedirs(base, exist_ok=True)
    work = tempfile.mkdtemp(prefix="footer-reports.", dir=base)
    problems = []
    try:
        env = dict(os.environ, TALLY_REGISTRY=os.path.join(work, "components.reg"),
                   QT_QPA_PLATFORM="offscreen", TALLY_UI_LANG="1028", TALLY_VIEWER="none")
        app = os.path.join(work, "app")
        done = subprocess.run([tallyhost, "sample", app, "--employees", "50"], env=env,
                              capture_output=True, text=True)
        if done.returncode != 0:
            print("FAIL: tallyhost sample:", done.stderr)
            return 1
        made = os.path.join(work, "templates")
        os.makedirs(made)
        monthly = os.path.join(made, "考勤月報表.xlsx")
        summary = os.path.join(made, "考勤匯總報表.xlsx")
        monthly_template(monthly)
        summary_template(summary)
        runs = []
        for template in (monthly, to_xls(monthly, made), summary, to_xls(summary, made)):
            model = os.path.join(app, "Model")
            shutil.rmtree(model)
            os.makedirs(model)
            shutil.copy(template, model)
            if "月報" in template:
                path = run_report(tallyhost, app, "Tallymonth.KQ", "考勤月報表", "AttenResult",
                                  "2024-02-01", "year 2024\nmonth 2\nnode Root\nselect all\n"
                                  "confirm\nclose\n", env)
            else:
                path = run_report(tallyhost, app, "Tallysum.KQ", "考勤匯總報表", "AttenSum",
                                  "2024-03-01", "node Root\nconfirm\nclose\n", env)
            kept = os.path.join(work, "report_%d%s" % (len(runs), os.path.splitext(path)[1]))
            shutil.copy(path, kept)
            runs.append(kept)
        recalculated = lo_recalc.recalculate(runs, work)
        for report in runs:
            name = os.path.basename(report)
            if report not in recalculated:
                problems.append("%s: LibreOffice did not convert it" % name)
                continue
            ours = stored_results.formula_results(report)
            theirs = stored_results.cell_values(recalculated[report])
            missing = [k for k, v in ours.items() if v is None]
            differ = [(k, v, theirs.get(k)) for k, v in ours.items()
                      if v is not None and not stored_results.same(v, theirs.get(k))]
            print("%s: %d formulas, %d without a result, %d differing from LibreOffice"
                  % (name, len(ours), len(missing), len(differ)))
            if len(ours) < 50:
                problems.append("%s: only %d formulas" % (name, len(ours)))
            for k in missing[:10]:
                problems.append("%s: %s!%s has no result" % (name, k[0], k[1]))
            for k, v, w in differ[:20]:
                problems.append("%s: %s!%s stores %r, LibreOffice calculates %r"
                                % (name, k[0], k[1], v, w))
    finally:
        if not os.environ.get("KEEP_WORK"):
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept", work)
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
