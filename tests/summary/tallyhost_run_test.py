#!/usr/bin/python3
"""A summary export driven through `tallyhost run`, as a host would script it.

    tallyhost_run_test.py TALLYHOST

Writes the sample application folder, runs the wage detail report 工資明細報表 for one
department of March 2024 with a title typed into the window, and checks the events and the
report file with openpyxl (or xlrd for an .xls report)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile


def fail(message, output=""):
    print("FAIL:", message)
    if output:
        print(output)
    sys.exit(1)


def main(argv):
    tallyhost = argv[1]
    base = os.environ.get("TALLY_TEST_TMP") or tempfile.gettempdir()
    os.makedirs(base, exist_ok=True)
    work = tempfile.mkdtemp(prefix="summary-run.", dir=base)
    try:
        app = os.path.join(work, "app")
        env = dict(os.environ, TALLY_REGISTRY=os.path.join(work, "components.reg"),
                   QT_QPA_PLATFORM="offscreen", TALLY_UI_LANG="1028")
        done = subprocess.run([tallyhost, "sample", app], env=env, capture_output=True, text=True)
        if done.returncode != 0:
            fail("tallyhost sample failed", done.stdout + done.stderr)
        script = "\n".join([
            "# 台北廠 / 生產部, nothing selected: every listed employee",
            "node Root.0.0",
            "title 三月份工資",
            "answer 1",
            "confirm",
            "dump",
            "close",
        ]) + "\n"
        run = subprocess.run([tallyhost, "run", "Tallysum.KQ", "--app", app, "--user", "admin",
                              "--title", "工資明細報表", "--table", "PayDetail",
                              "--date", "2024-03-01", "--script", "-"],
                             input=script, env=env, capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            fail("tallyhost run exited with %d" % run.returncode, run.stdout + run.stderr)
        events = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
        reports = [e for e in events if e.get("event") == "report"]
        states = [e for e in events if e.get("event") == "state"]
        inputs = [e for e in events if e.get("event") == "inputbox"]
        statuses = [e["text"] for e in events if e.get("event") == "status"]
        if len(reports) != 1 or reports[0]["result"] < 1:
            fail("expected one report with rows", run.stdout)
        if len(inputs) != 1 or "工資明細報表" not in inputs[0]["prompt"]:
            fail("expected the template choice between the .xls and the .xlsx", run.stdout)
        state = states[-1]
        if state.get("title") != "三月份工資" or state.get("wageTypes", [None])[0] != "":
            fail("the state lacks the summary window's title or wage types", json.dumps(state))
        listed = len(state["items"])
        if not any(s.startswith("報表輸出成功！本次共輸出人數：") for s in statuses):
            fail("no success status", run.stdout)
        path = reports[0]["path"]
        name = os.path.basename(path)
        if not name.startswith("工資明細報表_") or ("_%d." % listed) not in name:
            fail("output name %s does not carry the title and the %d employees" % (name, listed))
        rows = reports[0]["result"]
        if path.endswith(".xlsx"):
            import openpyxl
            ws = openpyxl.load_workbook(path)["工資明細報表"]
            title = ws["B1"].value
            numbers = [ws.cell(row=4 + i, column=1).value for i in range(rows)]
            total = ws.cell(row=4 + rows, column=6).value
        else:
            import xlrd
            ws = xlrd.open_workbook(path).sheet_by_name("工資明細報表")
            title = ws.cell_value(0, 1)
            numbers = [ws.cell_value(3 + i, 0) for i in range(rows)]
            total = None
        if title != "2024年03月三月份工資":
            fail("title cell reads %r" % title)
        if [int(n) for n in numbers] != list(range(1, rows + 1)):
            fail("running numbers %r" % numbers)
        if total is not None and str(total).upper() != "=SUM(F4:F%d)" % (3 + rows):
            fail("total cell reads %r" % total)
        print("ok: %d rows in %s" % (rows, name))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)
