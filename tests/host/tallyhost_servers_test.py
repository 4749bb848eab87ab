#!/usr/bin/python3
"""The launcher over the test run's PostgreSQL and MariaDB servers.

Usage: tallyhost_servers_test.py PATH-TO-TALLYHOST CONNECTIONS-FILE

Puts the sample onto each server's own database with `tallyhost sample DIR --db odbc:...`,
then drives the same scripted sessions over the server and over the sample's SQLite file:
the window's tree, lists and status texts must be the same, and the reports of both plug-ins
equal cell for cell (compare_workbooks.py: openpyxl / xlrd). Failing connections must give
one message naming the connection with its password masked, exit non-zero and write nothing.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TALLYHOST = None
SERVERS = {}  # name -> connection text
TMP = None
APPS = {}  # server -> sample application folder on that server
COMPARE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common",
                       "compare_workbooks.py")
PASSWORD = "tally-test-pw"


def env():
    e = dict(os.environ)
    e["QT_QPA_PLATFORM"] = "offscreen"
    e["TALLY_UI_LANG"] = "1028"
    e.pop("DISPLAY", None)
    e.pop("WAYLAND_DISPLAY", None)
    e["TALLY_REGISTRY"] = os.path.join(TMP, "unused-registry.reg")
    return e


def tallyhost(*args, script=None):
    return subprocess.run([TALLYHOST] + list(args), input=script, capture_output=True,
                          text=True, env=env(), timeout=600)


def events(proc):
    return [json.loads(line) for line in proc.stdout.splitlines() if line.strip()]


def session(app, db, progid, title, table, date, script):
    """Runs a script; gives the events without report paths and the reports it wrote."""
    args = ["run", progid, "--app", app, "--user", "admin", "--title", title, "--table", table,
            "--date", date, "--script", "-"]
    if db:
        args += ["--db", db]
    proc = tallyhost(*args, script=script)
    if proc.returncode != 0:
        raise AssertionError("tallyhost run failed (%d): %s" % (proc.returncode, proc.stderr))
    shown, reports = [], []
    for event in events(proc):
        if event["event"] == "report":
            kept = os.path.join(TMP, "report-%d%s" % (len(os.listdir(TMP)),
                                                      os.path.splitext(event["path"])[1]))
            shutil.copy(event["path"], kept)
            reports.append(kept)
            event = {"event": "report", "result": event["result"]}
        if event["event"] == "done":
            # The report's name carries the time of the run.
            event = {k: v for k, v in event.items() if k not in ("path", "unfilledCopy")}
        if event["event"] == "state":
            # Lists come in the database's order (the statements have no ORDER BY).
            event["items"] = sorted(event["items"])
        shown.append(event)
    return shown, reports


def node_key(state, text):
    for node in state["tree"]:
        if node["text"] == text:
            return node["key"]
    raise AssertionError("no tree node %r" % text)


class OverServers(unittest.TestCase):
    def same_sessions(self, server, progid, title, table, date, script):
        app = APPS[server]
        on_server = session(app, None, progid, title, table, date, script)
        on_sqlite = session(app, "sqlite:" + os.path.join(app, "host.db"), progid, title, table,
                            date, script)
        self.assertEqual(on_server[0], on_sqlite[0])
        self.assertTrue(on_server[1], "no report was written")
        results = [e["result"] for e in on_server[0] if e["event"] == "report"]
        self.assertTrue(all(r > 0 for r in results), results)
        for mine, theirs in zip(on_sqlite[1], on_server[1]):
            proc = subprocess.run(["/usr/bin/python3", COMPARE, mine, theirs], capture_output=True,
                                  text=True)
            self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        return on_server[0]

    def test_monthly_tree_lists_search_and_reports(self):
        for server in SERVERS:
            with self.subTest(server=server):
                first = session(APPS[server], None, "Tallymonth.KQ", "考勤月報表", "AttenResult",
                                "2024-02-01", "dump\n")[0]
                state = [e for e in first if e["event"] == "state"][0]
                oneil = node_key(state, "O'Neil")
                browse = "\n".join([
                    "node Root", "dump", "node Root.0", "dump", "node Root.0.0", "dump",
                    "node " + oneil, "dump",
                    "empid A00003", "enter empid", "dump",
                    "empid", "employee 陳", "enter employee", "dump",
                    "node " + oneil, "select all", "answer 0", "confirm", ""])
                shown = self.same_sessions(server, "Tallymonth.KQ", "考勤月報表", "AttenResult",
                                           "2024-02-01", browse)
                lists = [e["items"] for e in shown if e["event"] == "state"]
                self.assertTrue(all(lists[:4]), "a node listed nobody")
                self.same_sessions(server, "Tallymonth.KQ", "考勤月報表", "AttenResult",
                                   "2024-02-01", "node Root.1.0\nanswer 1\nconfirm\n")

    def test_monthly_leavers(self):
        for server in SERVERS:
            with self.subTest(server=server):
                self.same_sessions(server, "Tallymonth.KQ", "考勤月報表", "dimAttenResult",
                                   "2024-02-01", "node Root\nanswer 1\nconfirm\n")

    def test_summary_with_and_without_employee_numbers(self):
        cases = (
            ("考勤匯總報表", "AttenSum", "node Root.0.0\nanswer 0\nconfirm\n"),
            ("考勤匯總報表", "AttenSum", "node Root.1\nanswer 1\nconfirm\n"),
            ("工資明細報表", "PayDetail", "wagetype 月薪\nnode Root.0\nanswer 1\nconfirm\n"),
            ("部門薪資匯總表", "DeptPaySum", "wagetype 日薪\nnode Root.0\nanswer 0\nconfirm\n"),
        )
        for server in SERVERS:
            for title, table, script in cases:
                with self.subTest(server=server, table=table):
                    self.same_sessions(server, "Tallysum.KQ", title, table, "2024-03-01",
                                       "dump\n" + script)

    def test_summary_columns_named_by_sql_keywords(self):
        # The fixture's fields stand in columns AS, BY, IF, IN and IS.
        fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "summary",
                                "fixtures")
        for server in SERVERS:
            app = os.path.join(TMP, "keywords-" + server)
            shutil.copytree(APPS[server], app)
            shutil.rmtree(os.path.join(app, "Model"))
            os.makedirs(os.path.join(app, "Model"))
            for ext in ("xls", "xlsx"):
                shutil.copy(os.path.join(fixtures, "keyword_columns." + ext),
                            os.path.join(app, "Model", "考勤匯總報表_keywords." + ext))
            APPS["keywords-" + server] = app
            for answer in ("0", "1"):
                with self.subTest(server=server, template=answer):
                    self.same_sessions("keywords-" + server, "Tallysum.KQ", "考勤匯總報表",
                                       "AttenSum", "2024-03-01",
                                       "node Root.0\nanswer %s\nconfirm\n" % answer)

    def test_the_folder_names_its_server_until_written_again_without_one(self):
        server = next(iter(SERVERS))
        app = os.path.join(TMP, "rewritten")
        shutil.copytree(APPS[server], app)
        setting = os.path.join(app, "system", "host.connection")
        with open(setting, encoding="utf-8") as f:
            self.assertEqual(f.read().strip(), SERVERS[server])
        self.assertEqual(os.stat(setting).st_mode & 0o077, 0, "others may read the password")
        proc = tallyhost("sample", app, "--employees", "40", "--no-register")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertFalse(os.path.exists(setting))

    def test_failing_connections_are_named_with_the_password_masked(self):
        app = os.path.join(TMP, "untouched")
        shutil.copytree(APPS[next(iter(SERVERS))], app)
        shutil.rmtree(os.path.join(app, "Excel"), ignore_errors=True)
        for server, spec in SERVERS.items():
            wrong = spec.replace("Pwd=" + PASSWORD, "Pwd=NotThePassword")
            down = re.sub(r"Port=\d+", "Port=1", wrong)
            no_driver = re.sub(r"Driver=[^;]*", "Driver=No Such Driver", wrong)
            other = "postgres" if server == "postgresql" else "mysql"
            no_tables = re.sub(r"Database=[^;]*", "Database=" + other, spec)
            for name, db, words in (("wrong password", wrong, "Pwd=***"),
                                    ("server down", down, "Port=1"),
                                    ("missing driver", no_driver, "No Such Driver"),
                                    ("no host tables", no_tables, "holds no host tables")):
                with self.subTest(server=server, case=name):
                    proc = tallyhost("run", "Tallymonth.KQ", "--app", app, "--db", db, "--user",
                                     "admin", "--title", "考勤月報表", "--table", "AttenResult",
                                     "--script", "-", script="node Root\nconfirm\n")
                    self.assertNotEqual(proc.returncode, 0)
                    self.assertEqual(proc.stdout, "")
                    message = [l for l in proc.stderr.splitlines() if l.startswith("tallyhost")]
                    self.assertEqual(len(message), 1, proc.stderr)
                    self.assertIn(words, message[0])
                    self.assertNotIn("NotThePassword", proc.stderr)
                    self.assertNotIn(PASSWORD, proc.stderr)
                    self.assertFalse(os.path.exists(os.path.join(app, "Excel")))
                    check = tallyhost("template", "check",
                                      os.path.join(app, "Model", "考勤月報表.xlsx"), "--db", db,
                                      "--table", "AttenResult")
                    self.assertNotEqual(check.returncode, 0)
                    self.assertNotIn(PASSWORD, check.stderr + check.stdout)
                    self.assertNotIn("NotThePassword", check.stderr + check.stdout)


def main():
    global TALLYHOST, TMP
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    TALLYHOST = os.path.abspath(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            if key == "TALLY_TEST_POSTGRES":
                SERVERS["postgresql"] = "odbc:" + value
            elif key == "TALLY_TEST_MARIADB":
                SERVERS["mariadb"] = "odbc:" + value
    TMP = tempfile.mkdtemp(prefix="tallyhost-servers.",
                           dir=os.environ.get("TALLY_TEST_TMP") or None)
    try:
        for server, spec in SERVERS.items():
            app = os.path.join(TMP, "app-" + server)
            proc = tallyhost("sample", app, "--employees", "40", "--no-register", "--db", spec)
            if proc.returncode != 0:
                print(proc.stdout, proc.stderr)
                return 1
            if PASSWORD in proc.stdout + proc.stderr:
                print("the sample command showed the password")
                return 1
            APPS[server] = app
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
        return 0 if result.wasSuccessful() else 1
    finally:
        shutil.rmtree(TMP, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
