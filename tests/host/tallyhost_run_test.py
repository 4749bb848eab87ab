#!/usr/bin/python3
"""Scripted runs of the built tallyhost on the sample application folder.

Usage: tallyhost_run_test.py PATH-TO-TALLYHOST

Writes the sample folder once with `tallyhost sample`, then gives every test its own copy
whose Model folder holds just the templates the test needs, runs `tallyhost run` with a
script and checks the JSON events, the exit code, the files and (with openpyxl / xlrd) the
written report.
"""

import json
import os
import re
import shutil
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from tallyhost_tests import TEMPLATES, begin, env, run_cases, write_sample  # noqa: E402

TALLYHOST = None
SAMPLE = None  # the sample application folder written once
TMP = None

TITLE = "考勤月報表"
MSG = {
    1011: "輸入非法字符，系統將使用第一個模版輸出，確認嗎?",
    1012: "沒有選擇合適的模版，輸出被用戶中止",
    1013: "考勤月報表輸出成功！本次共輸出人數：",
    1014: "考勤月報表輸出失敗！",
    1016: "共選中人數：",
    1018: "您已選取[{}]人的信息進行輸出，正在處理中……",
    1020: "系統檢測到有多個模版文件，請輸入數字鍵選擇模版：",
    1021: "選擇模版……",
    1022: "請選擇人員,再輸出考勤月報表！",
    1024: "\\..\\Model 文件夾中沒有可用的模版文件，請先設計模版文件再輸出！\n\r"
          "模版文件是以[考勤月報表]開頭的Excel文件，裏面有報表格式。",
    1032: "沒有紀錄可輸出！",
    101: "提示信息",
}


class Run:
    def __init__(self, proc):
        self.code = proc.returncode
        self.stderr = proc.stderr
        self.events = [json.loads(line) for line in proc.stdout.splitlines() if line.strip()]

    def of(self, kind):
        return [e for e in self.events if e["event"] == kind]

    def statuses(self):
        return [e["text"] for e in self.of("status")]


def make_app(name, templates=("考勤月報表.xlsx",)):
    """A copy of the sample folder whose Model holds the named sample templates."""
    app = os.path.join(TMP, name)
    shutil.rmtree(app, ignore_errors=True)
    os.makedirs(app)
    for part in ("plugins", "system"):
        shutil.copytree(os.path.join(SAMPLE, part), os.path.join(app, part))
    shutil.copy(os.path.join(SAMPLE, "host.db"), os.path.join(app, "host.db"))
    os.makedirs(os.path.join(app, "Model"))
    for template in templates:
        source, _, target = template.partition("=")
        shutil.copy(os.path.join(TEMPLATES, source),
                    os.path.join(app, "Model", target or source))
    return app


def run(app, script, user="admin", table="AttenResult", date="2024-02-01", extra=(),
        language="1028", progid="Tallymonth.KQ", title=TITLE):
    args = [TALLYHOST, "run", progid, "--app", app, "--user", user, "--title", title,
            "--table", table, "--script", "-"] + list(extra)
    if date:
        args += ["--date", date]
    e = env()
    e["TALLY_UI_LANG"] = language
    proc = subprocess.run(args, input=script, capture_output=True, text=True, env=e,
                          timeout=600)
    return Run(proc)


def excel_files(app):
    folder = os.path.join(app, "Excel")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


class CommandLine(unittest.TestCase):
    def test_help_of_every_command(self):
        top = subprocess.run([TALLYHOST, "--help"], capture_output=True, text=True, env=env())
        self.assertEqual(top.returncode, 0)
        for command in ("show", "run", "demo"):
            self.assertIn(command, top.stdout)
            sub = subprocess.run([TALLYHOST, command, "--help"], capture_output=True, text=True,
                                 env=env())
            self.assertEqual(sub.returncode, 0, command)
            self.assertIn("Usage: tallyhost " + command, sub.stdout)

    def test_show_without_a_display_says_so(self):
        show = subprocess.run([TALLYHOST, "show", "Tallymonth.KQ", "--app", SAMPLE, "--user",
                               "admin", "--title", TITLE, "--table", "AttenResult"],
                              capture_output=True, text=True, env=env(), timeout=60)
        self.assertEqual(show.returncode, 1)
        self.assertIn("no display", show.stderr)

    def test_unknown_command_and_bad_options_exit_2_with_usage(self):
        bad = subprocess.run([TALLYHOST, "frobnicate"], capture_output=True, text=True, env=env())
        self.assertEqual(bad.returncode, 2)
        self.assertEqual(bad.stderr, "tallyhost: unknown command 'frobnicate'\n"
                                     "Try 'tallyhost --help'.\n")
        missing = subprocess.run([TALLYHOST, "run", "Tallymonth.KQ", "--app", SAMPLE,
                                  "--title", TITLE, "--table", "AttenResult", "--script", "-"],
                                 capture_output=True, text=True, env=env())
        self.assertEqual(missing.returncode, 2)
        self.assertIn("missing --user", missing.stderr)
        unknown = subprocess.run([TALLYHOST, "show", "Tallymonth.KQ", "--colour", "red"],
                                 capture_output=True, text=True, env=env())
        self.assertEqual(unknown.returncode, 2)
        self.assertIn("unknown option --colour", unknown.stderr)

    def test_without_a_runtime_folder_runs_stay_quiet(self):
        """Qt's warning about XDG_RUNTIME_DIR must not reach the user: tallyhost gives Qt a
        private folder of its own."""
        app = make_app("quiet")
        e = env()
        e.pop("XDG_RUNTIME_DIR", None)
        proc = subprocess.run([TALLYHOST, "run", "Tallymonth.KQ", "--app", app, "--user",
                               "admin", "--title", TITLE, "--table", "AttenResult", "--script",
                               "-"], input="dump\nclose\n", capture_output=True, text=True,
                              env=e, timeout=600)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stderr, "")
        folder = "/tmp/tally-runtime-%d" % os.getuid()
        info = os.lstat(folder)
        self.assertEqual((info.st_mode & 0o777, info.st_uid), (0o700, os.getuid()))


class Scripts(unittest.TestCase):
    def test_unknown_action_and_unknown_node_exit_2(self):
        app = make_app("script-errors")
        for script, words in (("dump\njump 3\ndump\n", "unknown action: jump"),
                              ("node Root.9.9\n", "Root.9.9"),
                              ("select 0 x\n", "not an index")):
            r = run(app, script)
            self.assertEqual(r.code, 2, script)
            self.assertIn("line", r.stderr)
            self.assertIn(words, r.stderr)
        # Nothing after the failing line runs.
        r = run(app, "dump\njump\ndump\n")
        self.assertEqual(len(r.of("state")), 1)

    def test_comments_blank_lines_refused_year_and_state(self):
        app = make_app("script-state")
        r = run(app, "# a comment\n\nyear 1999\nyear 2024   # trailing comment\nmonth 2\ndump\n")
        self.assertEqual(r.code, 0, r.stderr)
        self.assertIn("1999 refused", r.stderr)
        state = r.of("state")[0]
        self.assertEqual(state["year"], "2024")
        self.assertEqual(state["month"], "2")
        # The sample settings keep the period of 26 to 25 (-1, 0, 26, 25).
        self.assertEqual(state["begin"], "2024-01-26")
        self.assertEqual(state["end"], "2024-02-25")
        keys = [n["key"] for n in state["tree"]]
        self.assertEqual(keys[0], "Root")
        self.assertIn("Root.0.0", keys)
        self.assertEqual(state["items"], [])
        self.assertEqual(state["nodeCondition"], "")


class MonthlyExport(unittest.TestCase):
    def check_report(self, path, employee_ids, first_day_label):
        """Opens the report with a reader we did not write."""
        if path.endswith(".xlsx"):
            import openpyxl
            book = openpyxl.load_workbook(path)
            self.assertIn(TITLE, book.sheetnames)
            sheet = book[TITLE]
            texts = [str(c.value) for row in sheet.iter_rows() for c in row if c.value is not None]
        else:
            import xlrd
            book = xlrd.open_workbook(path)
            self.assertIn(TITLE, book.sheet_names())
            sheet = book.sheet_by_name(TITLE)
            texts = [str(sheet.cell_value(r, c)) for r in range(sheet.nrows)
                     for c in range(sheet.ncols) if sheet.cell_value(r, c) != ""]
        joined = "\n".join(texts)
        for employee in employee_ids:
            self.assertIn(employee, joined)
        self.assertIn(first_day_label, texts)

    def export(self, template):
        app = make_app("export-" + template, templates=(template,))
        os.makedirs(os.path.join(app, "Excel"))
        for name in ("考勤月報表_20240101000000_9.xls", "考勤月報表_20240101000000_9.xlsx",
                     "keep.txt"):
            open(os.path.join(app, "Excel", name), "w").close()
        script = "\n".join([
            "year 2024", "month 2", "node Root.0.0", "dump", "select 0 2", "confirm", "dump",
            "close"]) + "\n"
        r = run(app, script)
        self.assertEqual(r.code, 0, r.stderr)
        states = r.of("state")
        listed = states[0]["items"]
        self.assertGreaterEqual(len(listed), 3)
        chosen = [listed[0].split("     ")[0].strip(), listed[2].split("     ")[0].strip()]
        self.assertEqual(states[1]["selected"], [0, 2])

        statuses = r.statuses()
        self.assertIn(MSG[1016] + "2", statuses)
        i = statuses.index(MSG[1018].format(2))
        self.assertEqual(statuses[i + 1], MSG[1013] + "2")
        reports = r.of("report")
        self.assertEqual(len(reports), 1)
        self.assertEqual(reports[0]["result"], 2)
        path = reports[0]["path"]
        ext = os.path.splitext(template)[1]
        self.assertRegex(os.path.basename(path), r"^考勤月報表_\d{14}_2" + re.escape(ext) + "$")
        self.assertEqual(os.path.dirname(path), os.path.join(app, "Excel"))
        self.assertTrue(os.path.isfile(path))
        # Earlier monthly outputs are gone, other files stay.
        self.assertEqual(excel_files(app), sorted(["keep.txt", os.path.basename(path)]))
        self.assertEqual(r.of("inputbox"), [], "one template: no choice")
        begin = states[0]["begin"]
        self.check_report(path, chosen, "%d月%d日" % (int(begin[5:7]), int(begin[8:10])))

    def test_export_of_two_employees_xlsx(self):
        self.export("考勤月報表.xlsx")

    def test_export_of_two_employees_xls(self):
        self.export("考勤月報表.xls")

    def test_whole_node_list_exported_when_nothing_is_selected(self):
        app = make_app("export-node")
        r = run(app, "year 2024\nmonth 1\nnode Root.0.0.0\ndump\nconfirm\n")
        self.assertEqual(r.code, 0, r.stderr)
        count = len(r.of("state")[0]["items"])
        self.assertGreater(count, 0)
        self.assertEqual(r.of("report")[0]["result"], count)
        self.assertRegex(r.of("report")[0]["path"], r"_%d\.xlsx$" % count)

    def test_progress_events_as_often_as_the_bar_would_repaint(self):
        app = make_app("export-progress")
        started = time.monotonic()
        r = run(app, "year 2024\nmonth 2\nnode Root\nconfirm\n")
        seconds = time.monotonic() - started
        self.assertEqual(r.code, 0, r.stderr)
        kinds = [e["event"] for e in r.events]
        progress = r.of("progress")
        self.assertGreater(len(progress), 1)
        # Between the processing status and the report, rising to the last row.
        first, last = kinds.index("progress"), len(kinds) - 1 - kinds[::-1].index("progress")
        self.assertLess(kinds.index("status", 2), first)
        # The bar's repaints end before the report; a finished export's last one is its max.
        report = kinds.index("report")
        self.assertTrue(all(i < report for i, k in enumerate(kinds[:last]) if k == "progress"))
        self.assertEqual(progress[-1]["value"], progress[-1]["max"])
        self.assertEqual(kinds[-1], "done")
        maxima = {e["max"] for e in progress}
        self.assertEqual(len(maxima), 1)
        values = [e["value"] for e in progress]
        self.assertEqual(values, sorted(values))
        self.assertLessEqual(values[-1], maxima.pop())
        self.assertGreater(values[-1], values[0])
        # A new whole percent or 50 ms since the last one: never once per row.
        self.assertLessEqual(len(progress), 101 + int(seconds / 0.05) + 1)

    def test_leavers_mode_exports_leavers(self):
        app = make_app("export-leavers")
        r = run(app, "year 2023\nmonth 12\nnode Root\ndump\nconfirm\n", table="dimAttenResult")
        self.assertEqual(r.code, 0, r.stderr)
        listed = r.of("state")[0]["items"]
        self.assertGreater(len(listed), 0)
        report = r.of("report")[0]
        self.assertEqual(report["result"], len(listed))
        self.check_report(report["path"], [i.split("     ")[0] for i in listed], "11月26日")

    def test_simplified_tables_name_template_output_and_status(self):
        simplified = "考勤月报表"
        app = make_app("export-simplified", templates=(simplified + ".xlsx", "考勤月報表.xlsx"))
        r = run(app, "year 2024\nmonth 2\nnode Root.0.0\nselect 0\nconfirm\n", language="2052")
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.of("inputbox"), [], "only the simplified template matches")
        report = r.of("report")[0]
        self.assertEqual(report["result"], 1)
        self.assertTrue(os.path.basename(report["path"]).startswith(simplified + "_"))
        self.assertEqual(r.statuses()[-1], "考勤月报表输出成功！本次共输出人数：1")

    def test_no_rows_in_the_period_shows_the_generators_status_text(self):
        app = make_app("export-empty")
        r = run(app, "year 2025\nmonth 6\nnode Root.0.0\nselect 0\nconfirm\n")
        self.assertEqual(r.code, 1, r.stderr)
        self.assertEqual(r.of("report")[0]["result"], -1)
        self.assertEqual(r.statuses()[-1], MSG[1032])


class Contract(unittest.TestCase):
    """The command line as scripts rely on it: exit codes, the last event, errors."""

    def tallyhost(self, *args, stdout=subprocess.PIPE, **kw):
        return subprocess.run([TALLYHOST] + list(args), stdout=stdout, stderr=subprocess.PIPE,
                              text=True, env=kw.pop("env", env()), timeout=600, **kw)

    def test_usage_errors_are_one_line_and_a_hint_on_stderr(self):
        cases = [(("template",), "tallyhost template: missing subcommand (check)"),
                 (("sheet", "bogus"), "tallyhost sheet: unknown subcommand 'bogus' (dump, copy or calc)"),
                 (("sheet",), "tallyhost sheet: missing subcommand (dump, copy or calc)"),
                 (("sheet", "dump"), "tallyhost sheet: dump expects one FILE"),
                 ((), "tallyhost: missing command"),
                 (("--frobnicate",), "tallyhost: unknown option '--frobnicate'"),
                 (("help", "nosuch"), "tallyhost: unknown command 'nosuch'")]
        for args, error in cases:
            with self.subTest(args=args):
                p = self.tallyhost(*args)
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stdout, "")
                lines = p.stderr.splitlines()
                self.assertEqual(lines[0], error)
                self.assertEqual(len(lines), 2, p.stderr)
                self.assertRegex(lines[1], r"^Try 'tallyhost( \w+)? --help'\.$")

    def test_version_and_help_of_a_command(self):
        version = self.tallyhost("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"^tallyhost \d+\.\d+\n$")
        for command in ("run", "sheet", "template", "sample"):
            with self.subTest(command=command):
                helped = self.tallyhost("help", command)
                self.assertEqual(helped.returncode, 0)
                self.assertEqual(helped.stdout, self.tallyhost(command, "--help").stdout)
                self.assertIn("Usage: tallyhost " + command, helped.stdout)

    def test_write_errors_on_standard_output_fail(self):
        app = make_app("contract-full")
        made = run(app, "node Root.0.0\nselect 0\nconfirm\n").of("report")[0]["path"]
        # The next export deletes the reports of its title before it writes its own.
        report = os.path.join(TMP, "contract-full-report" + os.path.splitext(made)[1])
        shutil.copy(made, report)
        cases = [("run", ["run", "Tallymonth.KQ", "--app", app, "--user", "admin", "--title",
                          TITLE, "--table", "AttenResult", "--date", "2024-02-01", "--script",
                          "-"], "node Root.0.0\nselect 0\nconfirm\n"),
                 ("sheet", ["sheet", "dump", report], None),
                 ("", ["--version"], None)]
        for name, args, script in cases:
            with self.subTest(args=args[:2]):
                with open("/dev/full", "w") as full:
                    p = self.tallyhost(*args, stdout=full, input=script)
                self.assertEqual(p.returncode, 1)
                prefix = "tallyhost " + name if name else "tallyhost"
                self.assertIn(prefix + ": 無法寫入標準輸出：No space left on device", p.stderr)

    def test_an_unreadable_script_names_the_reason(self):
        for path, reason in (("/nonexistent/script", "No such file or directory"),
                             (TMP, "Is a directory")):
            with self.subTest(path=path):
                p = self.tallyhost("run", "Tallymonth.KQ", "--app", SAMPLE, "--user", "admin",
                                   "--title", TITLE, "--table", "AttenResult", "--script", path)
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stderr, "tallyhost run: 無法讀取腳本 %s：%s\n" % (path, reason))

    def test_outcomes_exit_codes_and_the_done_event(self):
        cases = [  # script, exit code, outcome, result
            ("node Root.0.0\nselect 0 1\nconfirm\n", 0, "made", 2),
            ("year 2025\nmonth 6\nnode Root.0.0\nselect 0\nconfirm\n", 1, "failed", -1),
            ("confirm\n", 3, "refused", None),
            ("dump\n", 0, "none", None)]
        app = make_app("contract-outcomes")
        for script, code, outcome, result in cases:
            with self.subTest(outcome=outcome):
                r = run(app, script)
                self.assertEqual(r.code, code, r.stderr)
                done = r.events[-1]
                self.assertEqual(done["event"], "done")
                self.assertEqual((done["outcome"], done["result"]), (outcome, result))
                if outcome == "made":
                    self.assertEqual(done["path"], r.of("report")[0]["path"])
                    self.assertTrue(os.path.isfile(done["path"]))
                    self.assertEqual((done["blocks"], done["sent"], done["leftOut"]), (2, 2, []))
                else:
                    self.assertIsNone(done["path"])
                if outcome == "failed":
                    self.assertTrue(os.path.isfile(done["unfilledCopy"]))
                self.assertEqual(done["status"], r.statuses()[-1] if r.statuses() else "")

    def test_a_cancelled_template_choice_exits_4(self):
        app = make_app("contract-cancel", templates=("考勤月報表.xlsx=考勤月報表_A.xlsx",
                                                     "考勤月報表.xls=考勤月報表_B.xls"))
        r = run(app, "node Root.0.0\nselect 0\nanswer-cancel\nreply no\nconfirm\n")
        self.assertEqual(r.code, 4, r.stderr)
        self.assertEqual(r.events[-1]["outcome"], "cancelled")
        self.assertEqual(r.statuses()[-1], MSG[1012])

    def test_employees_without_attendance_are_named_as_left_out(self):
        import sqlite3
        app = make_app("contract-left-out")
        listed = run(app, "node Root.0.0\ndump\n").of("state")[0]["items"]
        ids = [item.split("     ")[0] for item in listed[:3]]
        with sqlite3.connect(os.path.join(app, "host.db")) as db:
            db.execute("DELETE FROM AttenResult WHERE EmpID = ?", (ids[1],))
        r = run(app, "node Root.0.0\nselect 0 1 2\nconfirm\n")
        self.assertEqual(r.code, 0, r.stderr)
        done = r.events[-1]
        self.assertEqual((done["blocks"], done["sent"]), (2, 3))
        self.assertEqual(done["leftOut"], [{"id": ids[1], "name": listed[1].split("     ")[1].strip()}])

    def test_employees_without_a_summary_row_are_named_as_left_out(self):
        import sqlite3
        # table, title, template, extra script, whether rows are picked by employee
        cases = [("AttenSum", "考勤匯總報表", "考勤匯總報表.xlsx", "", True),
                 ("DeptPaySum", "部門薪資匯總表", "部門薪資匯總表.xlsx", "wagetype 月薪\n", False)]
        for table, title, template, extra, byEmployee in cases:
            with self.subTest(table=table):
                app = make_app("contract-left-out-" + table, templates=(template,))
                summary = dict(progid="Tallysum.KQ", title=title, table=table,
                               date="2024-03-01")
                listed = run(app, "node Root.0.0\ndump\n", **summary).of("state")[0]["items"]
                ids = [item.split("     ")[0] for item in listed[:3]]
                with sqlite3.connect(os.path.join(app, "host.db")) as db:
                    if byEmployee:
                        # Another month's row of the same employee does not count.
                        db.execute("DELETE FROM AttenSum WHERE EmpID = ? AND Yea = '2024' "
                                   "AND Mon = '02'", (ids[1],))
                r = run(app, "year 2024\nmonth 2\nnode Root.0.0\n" + extra +
                        "select 0 1 2\nconfirm\n", **summary)
                self.assertEqual(r.code, 0, r.stderr)
                done = r.events[-1]
                self.assertEqual((done["outcome"], done["sent"]), ("made", 3))
                expected = [{"id": ids[1], "name": listed[1].split("     ")[1].strip()}]
                self.assertEqual(done["leftOut"], expected if byEmployee else [])

    def test_the_launchers_errors_follow_the_interface_language(self):
        missing = os.path.join(TMP, "no-such-app")
        # A folder with the database but no plug-ins.
        bare = os.path.join(TMP, "app-without-plugins")
        os.makedirs(bare, exist_ok=True)
        shutil.copy(os.path.join(SAMPLE, "host.db"), os.path.join(bare, "host.db"))
        script = os.path.join(TMP, "no-such-script")
        # arguments, the text in 1028, the text in 2052
        cases = [(["--app", bare, "--script", "-"],
                  "找不到外掛程式資料夾：" + os.path.join(bare, "plugins"),
                  "找不到插件文件夹：" + os.path.join(bare, "plugins")),
                 (["--app", SAMPLE, "--script", script],
                  "無法讀取腳本 %s：No such file or directory" % script,
                  "无法读取脚本 %s：No such file or directory" % script),
                 (["--db", "sqlite:" + os.path.join(missing, "host.db"), "--script", "-"],
                  "無法開啟資料庫 sqlite:" + os.path.join(missing, "host.db") + "：",
                  "无法打开数据库 sqlite:" + os.path.join(missing, "host.db") + "："),
                 (["--db", "sqlite:" + os.path.join(TMP, "no-tables.db"), "--script", "-"],
                  "資料庫 sqlite:%s 中沒有主程式的資料表" % os.path.join(TMP, "no-tables.db"),
                  "数据库 sqlite:%s 中没有主程序的数据表" % os.path.join(TMP, "no-tables.db"))]
        import sqlite3
        sqlite3.connect(os.path.join(TMP, "no-tables.db")).close()
        for args, traditional, simplified in cases:
            for language, text in (("1028", traditional), ("2052", simplified)):
                with self.subTest(args=args[:2], language=language):
                    e = env()
                    e["TALLY_UI_LANG"] = language
                    p = subprocess.run([TALLYHOST, "run", "Tallymonth.KQ", "--user", "admin",
                                        "--title", TITLE, "--table", "AttenResult"] + args,
                                       input="close\n", capture_output=True, text=True, env=e,
                                       timeout=300)
                    self.assertNotEqual(p.returncode, 0)
                    self.assertIn("tallyhost run: " + text, p.stderr)

    def test_every_export_is_logged_without_the_password(self):
        app = make_app("contract-log")
        state = os.path.join(TMP, "state-log")
        shutil.rmtree(state, ignore_errors=True)
        log = os.path.join(state, "tally", "exports.log")
        os.makedirs(os.path.dirname(log))
        # A log at its size limit is rotated before the next line.
        with open(log, "w") as f:
            f.write("x" * (1 << 20))
        e = env()
        e["XDG_STATE_HOME"] = state
        db = "odbc:Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=%s;PWD=hush" \
            % os.path.join(app, "host.db")
        for script in ("node Root.0.0\nselect 0\nconfirm\n", "confirm\n"):
            subprocess.run([TALLYHOST, "run", "Tallymonth.KQ", "--app", app, "--db", db,
                            "--user", "admin", "--title", TITLE, "--table", "AttenResult",
                            "--date", "2024-02-01", "--script", "-"], input=script, text=True,
                           capture_output=True, env=e, timeout=600)
        self.assertEqual(os.path.getsize(log + ".1"), 1 << 20)
        with open(log, encoding="utf-8") as f:
            lines = [dict(field.split("=", 1) for field in line.rstrip("\n").split("\t")[1:])
                     for line in f]
        self.assertEqual([l["outcome"] for l in lines], ["made", "refused"])
        made = lines[0]
        self.assertEqual((made["hostuser"], made["plugin"], made["template"]),
                         ("admin", "Tallymonth.KQ", "考勤月報表.xlsx"))
        self.assertTrue(os.path.isfile(made["path"]))
        self.assertNotIn("hush", made["database"])
        self.assertIn("PWD=***", made["database"])
        float(made["seconds"])


class ConfirmOutcomes(unittest.TestCase):
    def test_a_template_that_is_no_workbook_ends_with_1014(self):
        app = make_app("outcome-1014", templates=())
        with open(os.path.join(app, "Model", TITLE + "_broken.xlsx"), "wb") as f:
            f.write(b"this is not a workbook")
        r = run(app, "year 2024\nmonth 2\nnode Root.0.0\nselect 0\nconfirm\n")
        self.assertEqual(r.code, 1, r.stderr)
        self.assertEqual(r.of("report")[0]["result"], -1)
        self.assertGreaterEqual(len(r.of("msgbox")), 1, "the generator reports its failure")
        self.assertEqual(r.statuses()[-1], MSG[1014])

    def test_a_huge_or_empty_template_is_refused_before_the_copy(self):
        """Recognised by its size and first bytes: nothing reaches Excel/, and the message
        names the template."""
        cases = [
            ("zeros", lambda f: f.truncate(1 << 30), "檔案太大，不能作為模版：1024 MiB > 64 MiB"),
            ("empty", lambda f: None, "檔案是空的"),
            ("nul_bytes", lambda f: f.write(b"\0" * 4096), "不是活頁簿（"),
        ]
        for name, fill, words in cases:
            with self.subTest(name):
                app = make_app("refused-" + name, templates=())
                template = os.path.join(app, "Model", TITLE + "_" + name + ".xlsx")
                with open(template, "wb") as f:
                    fill(f)
                r = run(app, "year 2024\nmonth 2\nnode Root.0.0\nselect 0\nconfirm\n")
                self.assertEqual(r.code, 1, r.stderr)
                self.assertEqual(r.of("report")[0]["result"], -1)
                boxes = [b["text"] for b in r.of("msgbox")]
                self.assertEqual(len(boxes), 1, boxes)
                self.assertIn("1004:無法讀取模版文件 " + template + "：" + words, boxes[0])
                self.assertEqual(excel_files(app), [])

    def test_search_then_nothing_selected_gives_1022(self):
        app = make_app("outcome-1022")
        r = run(app, "empid A00001\nenter empid\ndump\nconfirm\n")
        self.assertEqual(r.code, 3, r.stderr)
        self.assertEqual(len(r.of("state")[0]["items"]), 1)
        self.assertEqual(r.statuses()[-1], MSG[1022])
        self.assertEqual(r.of("report"), [])

    def test_no_template_message_box(self):
        app = make_app("outcome-1024", templates=())
        r = run(app, "node Root.0.0\nconfirm\n")
        boxes = r.of("msgbox")
        self.assertEqual(len(boxes), 1)
        # The host's "\\..\\Model" with this platform's separator.
        self.assertEqual(boxes[0]["text"],
                         os.path.join(app, "plugins") + MSG[1024].replace("\\", "/"))
        self.assertEqual(boxes[0]["title"], MSG[101])
        self.assertEqual(boxes[0]["buttons"], "ok")
        self.assertEqual(r.of("report"), [])

    def test_att_template_is_renamed_and_used(self):
        app = make_app("outcome-att", templates=("考勤月報表.xlsx=Att_Standard.xlsx",))
        r = run(app, "year 2024\nmonth 2\nnode Root.0.0\nselect 0\nconfirm\n")
        self.assertEqual(os.listdir(os.path.join(app, "Model")), ["考勤月報表_Standard.xlsx"])
        self.assertEqual(r.of("report")[0]["result"], 1)

    def test_two_templates_and_the_answers(self):
        app = make_app("outcome-choice",
                       templates=("考勤月報表.xlsx=考勤月報表_A.xlsx", "考勤月報表.xls=考勤月報表_B.xls"))
        prompt = MSG[1020] + "\n0，考勤月報表_A.xlsx\n1，考勤月報表_B.xls"
        base = "year 2024\nmonth 2\nnode Root.0.0\nselect 0\n"

        r = run(app, base + "answer 1\nconfirm\n")
        box = r.of("inputbox")[0]
        self.assertEqual((box["title"], box["prompt"], box["default"], box["answer"]),
                         (MSG[1021], prompt, "0", "1"))
        self.assertTrue(r.of("report")[0]["path"].endswith(".xls"))

        r = run(app, base + "answer 2\nreply no\nconfirm\n")
        self.assertEqual(r.of("msgbox")[0]["text"], MSG[1011])
        self.assertEqual(r.of("msgbox")[0]["buttons"], "yesno")
        self.assertEqual(r.of("msgbox")[0]["answer"], "no")
        self.assertEqual(r.statuses()[-1], MSG[1012])
        self.assertEqual(r.of("report"), [])

        r = run(app, base + "answer x\nreply yes\nconfirm\n")
        self.assertEqual(r.of("msgbox")[0]["answer"], "yes")
        self.assertTrue(r.of("report")[0]["path"].endswith(".xlsx"), "template 0")

        r = run(app, base + "answer-cancel\nreply no\nconfirm\n")
        self.assertIsNone(r.of("inputbox")[0]["answer"])
        self.assertEqual(r.statuses()[-1], MSG[1012])

        # No queued answer: the preset 0.
        r = run(app, base + "confirm\n")
        self.assertEqual(r.of("inputbox")[0]["answer"], "0")
        self.assertTrue(r.of("report")[0]["path"].endswith(".xlsx"))


class Faults(unittest.TestCase):
    """Damaged plug-in libraries, full disks and a killed run's leftovers, as the user sees them."""

    EXPORT = "year 2024\nmonth 2\nnode Root.0.0\nselect 0 1 2\nconfirm\nclose\n"

    def test_a_damaged_library_is_an_error_and_the_other_plug_in_still_runs(self):
        cases = [
            ("truncated", lambda data: data[:100000], "truncated"),
            ("empty", lambda data: b"", "file too short"),
            ("not_elf", lambda data: b"#!/bin/sh\n" + b"x" * 200, "not an ELF file"),
        ]
        for name, damage, reason in cases:
            with self.subTest(name):
                app = make_app("damaged-" + name)
                library = os.path.join(app, "plugins", "libTallymonth.so")
                with open(library, "rb") as f:
                    data = f.read()
                with open(library, "wb") as f:
                    f.write(damage(data))
                r = run(app, "close\n")
                self.assertEqual(r.code, 1, r.stderr)
                self.assertIn("cannot load plug-in " + library + ": " + reason, r.stderr)
                summary = subprocess.run(
                    [TALLYHOST, "run", "Tallysum.KQ", "--app", app, "--user", "admin", "--title",
                     "考勤匯總報表", "--table", "AttenSum", "--date", "2024-03-01", "--script", "-"],
                    input="node Root.0.0\ndump\nclose\n", capture_output=True, text=True,
                    env=env(), timeout=300)
                self.assertEqual(summary.returncode, 0, summary.stderr)
                self.assertTrue(any('"state"' in line for line in summary.stdout.splitlines()))

    def mount_small_disk(self, folder, size):
        os.makedirs(folder)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", folder],
                              capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest("cannot mount a tmpfs: " + done.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", folder], capture_output=True)

    def fill(self, folder, leave):
        stat = os.statvfs(folder)
        free = stat.f_bavail * stat.f_frsize
        if free > leave:
            with open(os.path.join(folder, "filler"), "wb") as f:
                f.write(b"\0" * (free - leave))

    def test_a_full_disk_names_the_reason_and_leaves_no_half_report(self):
        # leave: free bytes on the Excel disk; copy: whether the template copy fits. With the
        # copy in, what is left must be too little for the filled report (the .xlsx packs
        # three employees into a few kilobytes).
        cases = [("考勤月報表.xlsx", 0, False), ("考勤月報表.xls", 0, False),
                 ("考勤月報表.xlsx", 12 << 10, True), ("考勤月報表.xls", 24 << 10, True)]
        for template, leave, copy in cases:
            with self.subTest(template=template, leave=leave):
                app = make_app("full-%d-%s" % (leave, template), templates=(template,))
                excel = os.path.join(app, "Excel")
                self.mount_small_disk(excel, 256 << 10)
                self.fill(excel, leave)
                r = run(app, self.EXPORT)
                self.assertEqual(r.code, 1, r.stderr)
                self.assertEqual(r.of("report")[0]["result"], -1)
                boxes = [b["text"] for b in r.of("msgbox")]
                self.assertEqual(len(boxes), 1, boxes)
                self.assertIn("No space left on device", boxes[0])
                self.assertEqual(r.statuses()[-1], MSG[1014])
                path = r.of("report")[0]["path"]
                files = sorted(set(excel_files(app)) - {"filler"})
                if copy:
                    # The unfilled copy of the template, whole: a reader opens it.
                    self.assertEqual(files, [os.path.basename(path)])
                    with open(path, "rb") as a, open(os.path.join(TEMPLATES, template), "rb") as b:
                        self.assertEqual(a.read(), b.read())
                else:
                    self.assertEqual(files, [])

    def test_a_read_only_excel_folder_names_the_report_and_the_reason(self):
        app = make_app("read-only-excel")
        excel = os.path.join(app, "Excel")
        os.makedirs(excel)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", excel],
                              capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest("cannot mount a tmpfs: " + done.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", excel], capture_output=True)
        r = run(app, self.EXPORT)
        self.assertEqual(r.code, 1, r.stderr)
        self.assertEqual(r.of("report")[0]["result"], -1)
        self.assertEqual(r.events[-1]["outcome"], "failed")
        boxes = [b["text"] for b in r.of("msgbox")]
        self.assertEqual(len(boxes), 1, boxes)
        self.assertTrue(boxes[0].startswith("70:Permission denied: " + r.of("report")[0]["path"]),
                        boxes[0])
        self.assertIn("Read-only file system", boxes[0])
        self.assertEqual(r.statuses()[-1], MSG[1014])

    def test_a_killed_runs_temporaries_go_with_the_next_run(self):
        app = make_app("leftovers")
        excel = os.path.join(app, "Excel")
        os.makedirs(excel)
        leftovers = [".tally~k3x9q2mz~考勤月報表_20240301120000_3.xlsx", ".tally~a1b2c3d4~x.xls"]
        for name in leftovers:
            with open(os.path.join(excel, name), "wb") as f:
                f.write(b"PK\3\4 half")
            os.utime(os.path.join(excel, name), (1700000000, 1700000000))
        r = run(app, self.EXPORT)
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.of("report")[0]["result"], 3)
        self.assertEqual(excel_files(app), [os.path.basename(r.of("report")[0]["path"])])

    def test_fifos_named_like_temporaries_hang_nothing(self):
        """A FIFO named like a dead run's temporary in Excel/, system/ or the registry's folder
        is never opened: the export, the settings write and `sample` finish and leave it."""
        app = make_app("fifos", templates=("考勤月報表.xlsx", "工資明細報表.xlsx"))
        registry = os.path.join(TMP, "fifo-registry")
        shutil.rmtree(registry, ignore_errors=True)
        os.makedirs(os.path.join(app, "Excel"))
        os.makedirs(registry)
        fifos = [os.path.join(app, "Excel", ".tally~k3x9q2mz~考勤月報表_20240301120000_3.xlsx"),
                 os.path.join(app, "system", ".tally~k3x9q2mz~public.sys"),
                 os.path.join(registry, ".tally~k3x9q2mz~components.reg")]
        for fifo in fifos:
            os.mkfifo(fifo)
            os.utime(fifo, (1700000000, 1700000000))
        settings = os.path.join(app, "system", "public.sys")
        with open(settings, "rb") as f:
            before = f.read()
        timeout = 120  # an open that waits for a writer would wait for ever
        monthly = subprocess.run(
            [TALLYHOST, "run", "Tallymonth.KQ", "--app", app, "--user", "admin", "--title", TITLE,
             "--table", "AttenResult", "--date", "2024-02-01", "--script", "-"],
            input=self.EXPORT, capture_output=True, text=True, env=env(), timeout=timeout)
        self.assertEqual(monthly.returncode, 0, monthly.stderr)
        summary = subprocess.run(
            [TALLYHOST, "run", "Tallysum.KQ", "--app", app, "--user", "admin", "--title",
             "工資明細報表", "--table", "PayDetail", "--date", "2024-03-01", "--script", "-"],
            input="node Root.0.0\ntitle 三月份工資\nconfirm\nclose\n", capture_output=True,
            text=True, env=env(), timeout=timeout)
        self.assertEqual(summary.returncode, 0, summary.stderr)
        with open(settings, "rb") as f:
            self.assertNotEqual(f.read(), before, "the summary title is kept in the settings")
        e = env()
        e["TALLY_REGISTRY"] = os.path.join(registry, "components.reg")
        sample = subprocess.run([TALLYHOST, "sample", os.path.join(TMP, "fifo-sample")],
                                capture_output=True, text=True, env=e, timeout=timeout)
        self.assertEqual(sample.returncode, 0, sample.stderr)
        self.assertTrue(os.path.isfile(e["TALLY_REGISTRY"]))
        for fifo in fifos:
            self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode), fifo)

class Demo(unittest.TestCase):
    def test_demo_without_display_exports_one_department(self):
        app = os.path.join(TMP, "demo-app")
        proc = subprocess.run([TALLYHOST, "demo", "--app", app], capture_output=True, text=True,
                              env=env(), timeout=600)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("status: " + MSG[1013], proc.stdout)
        self.assertRegex(proc.stdout, r"employees\), period \d{4}-\d\d-\d\d to \d{4}-\d\d-\d\d\n")
        match = re.search(r"^output: (.+)$", proc.stdout, re.M)
        self.assertTrue(match, proc.stdout)
        self.assertTrue(os.path.isfile(match.group(1)))
        self.assertTrue(os.path.isfile(os.path.join(app, "host.db")))

        # The folder is there now: the summary demo uses it as it stands.
        proc = subprocess.run([TALLYHOST, "demo", "--app", app, "--summary"], capture_output=True,
                              text=True, env=env(), timeout=600)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("status: 報表輸出成功！本次共輸出人數：", proc.stdout)
        # The summary window has no date pickers: its period is the year and month.
        self.assertRegex(proc.stdout, r"employees\), month \d{4}-\d{1,2}\n")
        self.assertNotIn("period  to", proc.stdout)
        self.assertNotIn("sample application folder", proc.stdout)
        match = re.search(r"^output: (.+考勤匯總報表_\d{14}_\d+\.xlsx?)$", proc.stdout, re.M)
        self.assertTrue(match, proc.stdout)
        self.assertTrue(os.path.isfile(match.group(1)))

        # Without a monthly template the plug-in refuses: no report, a non-zero exit.
        for name in os.listdir(os.path.join(app, "Model")):
            if name.startswith(TITLE):
                os.remove(os.path.join(app, "Model", name))
        proc = subprocess.run([TALLYHOST, "demo", "--app", app], capture_output=True, text=True,
                              env=env(), timeout=600)
        self.assertEqual(proc.returncode, 3, proc.stderr)
        self.assertIn("tallyhost demo: 沒有產生報表（refused）", proc.stderr)
        self.assertNotIn("output: ", proc.stdout)


@unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
class ShowOnADisplay(unittest.TestCase):
    def test_show_runs_the_window_until_stopped(self):
        """The window comes up on a virtual display and the event loop keeps running."""
        app = make_app("show")
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                                stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            with os.fdopen(read_end) as f:
                display = f.readline().strip()
            self.assertTrue(display, "Xvfb gave no display")
            e = env()
            e.pop("QT_QPA_PLATFORM")
            e["DISPLAY"] = ":" + display
            show = subprocess.Popen([TALLYHOST, "show", "Tallymonth.KQ", "--app", app, "--user",
                                     "admin", "--title", TITLE, "--table", "AttenResult"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                    env=e)
            try:
                _, err = show.communicate(timeout=8)
                self.fail("show ended by itself (%d): %s" % (show.returncode, err))
            except subprocess.TimeoutExpired:
                pass
            finally:
                show.terminate()
                show.communicate(timeout=30)
        finally:
            xvfb.terminate()
            xvfb.wait(timeout=30)


def main():
    global TALLYHOST, SAMPLE, TMP
    TALLYHOST = os.path.abspath(sys.argv.pop(1))
    TMP = begin("tallyhost-run.", TALLYHOST)
    SAMPLE = os.path.join(TMP, "sample")
    write_sample(SAMPLE, 40)
    run_cases()


if __name__ == "__main__":
    main()
