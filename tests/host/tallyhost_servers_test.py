#!/usr/bin/python3
"""The launcher over the test run's PostgreSQL and MariaDB servers.

Usage: tallyhost_servers_test.py PATH-TO-TALLYHOST CONNECTIONS-FILE

Puts the sample onto each server's own database with `tallyhost sample DIR --db odbc:...`,
then drives the same scripted sessions over the server and over the sample's SQLite file:
the window's tree, lists and status texts must be the same, and the reports of both plug-ins
equal cell for cell (compare_workbooks.py: openpyxl / xlrd). Failing connections must give
one message naming the connection with its password masked, exit non-zero and write nothing.
"""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import unittest

COMMON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common")
sys.path.insert(0, COMMON)
from tallyhost_tests import (begin, events, read_servers, run_cases, tallyhost,  # noqa: E402
                             write_sample)

SERVERS = {}  # name -> connection text
TMP = None
APPS = {}  # server -> sample application folder on that server
COMPARE = os.path.join(COMMON, "compare_workbooks.py")
PASSWORD = "tally-test-pw"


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
    all_events = events(proc)
    # The run names its database first, password masked; the rest is what the window did.
    database = all_events.pop(0)
    if database["event"] != "database" or PASSWORD in database["connection"]:
        raise AssertionError("no database event first: %r" % database)
    for event in all_events:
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


def database_event(app, db):
    args = ["run", "Tallymonth.KQ", "--app", app, "--user", "admin", "--title", "考勤月報表",
            "--table", "AttenResult", "--script", "-"] + (["--db", db] if db else [])
    proc = tallyhost(*args, script="close\n")
    if proc.returncode != 0:
        raise AssertionError("tallyhost run failed (%d): %s" % (proc.returncode, proc.stderr))
    return events(proc)[0]


def admin_sql(server, spec, sql):
    """Runs SQL with the server's own client as the test run's administrator."""
    port = re.search(r"Port=(\d+)", spec).group(1)
    e = dict(os.environ, PGPASSWORD=PASSWORD, MYSQL_PWD=PASSWORD)
    if server == "postgresql":
        database = re.search(r"Database=([^;]*)", spec).group(1)
        command = ["psql", "-h", "127.0.0.1", "-p", port, "-U", "tally", "-d", database,
                   "-v", "ON_ERROR_STOP=1", "-q", "-c", sql]
        pg = sorted(glob.glob("/usr/lib/postgresql/*/bin/psql"))
        if pg:
            command[0] = pg[-1]
    else:
        command = ["mariadb", "--no-defaults", "-h", "127.0.0.1", "-P", port, "-u", "tally",
                   "-e", sql]
    subprocess.run(command, check=True, capture_output=True, text=True, env=e, timeout=120)


def snapshot(folder):
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            st = os.stat(path)
            files[os.path.relpath(path, folder)] = (st.st_size, st.st_mtime_ns)
    return files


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

    def test_each_run_names_its_database_first(self):
        for server, spec in SERVERS.items():
            with self.subTest(server=server):
                app = APPS[server]
                on_server = database_event(app, None)
                self.assertEqual(on_server["dialect"], server)
                self.assertEqual(on_server["connection"],
                                 spec.replace("Pwd=" + PASSWORD, "Pwd=***"))
                local = "sqlite:" + os.path.join(app, "host.db")
                self.assertEqual(database_event(app, local),
                                 {"event": "database", "connection": local,
                                  "dialect": "sqlite"})
                demo = tallyhost("demo", "--app", app)
                self.assertEqual(demo.returncode, 0, demo.stderr)
                first = json.loads(demo.stdout.splitlines()[0])
                self.assertEqual(first, on_server)

    def test_a_failed_sample_onto_a_server_writes_nothing(self):
        for server, spec in SERVERS.items():
            down = re.sub(r"Port=\d+", "Port=1", spec)
            for existing in (False, True):
                with self.subTest(server=server, existing=existing):
                    app = os.path.join(TMP, "failed-%s-%d" % (server, existing))
                    if existing:
                        shutil.copytree(APPS[server], app)
                        before = snapshot(app)
                    proc = tallyhost("sample", app, "--employees", "5", "--no-register", "--db",
                                     down)
                    self.assertNotEqual(proc.returncode, 0)
                    self.assertIn("Port=1", proc.stderr)
                    self.assertIn("nothing was written", proc.stderr)
                    self.assertNotIn(PASSWORD, proc.stdout + proc.stderr)
                    if existing:
                        self.assertEqual(snapshot(app), before)
                    else:
                        self.assertFalse(os.path.exists(app))
                    # Into the database that already holds the sample: refused, nothing made.
                    proc = tallyhost("sample", app, "--employees", "5", "--no-register", "--db",
                                     spec)
                    self.assertNotEqual(proc.returncode, 0)
                    self.assertIn("already holds the table", proc.stderr)
                    self.assertEqual(os.path.exists(app), existing)

    def test_a_user_without_rights_on_the_schema_is_told_what_to_grant(self):
        spec = SERVERS["postgresql"]
        admin_sql("postgresql", spec, "CREATE ROLE tally_newcomer LOGIN PASSWORD 'newcomer-pw'")
        admin_sql("postgresql", spec, "CREATE DATABASE tally_rights")
        rights = re.sub(r"Database=[^;]*", "Database=tally_rights", spec)
        # As PostgreSQL 15 and later set up every new database.
        admin_sql("postgresql", rights, "REVOKE CREATE ON SCHEMA public FROM PUBLIC")
        newcomer = re.sub(r"Uid=[^;]*", "Uid=tally_newcomer",
                          rights.replace("Pwd=" + PASSWORD, "Pwd=newcomer-pw"))
        try:
            app = os.path.join(TMP, "no-rights")
            proc = tallyhost("sample", app, "--employees", "5", "--no-register", "--db", newcomer)
            self.assertNotEqual(proc.returncode, 0)
            self.assertIn('GRANT USAGE, CREATE ON SCHEMA public TO "tally_newcomer"', proc.stderr)
            self.assertNotIn("newcomer-pw", proc.stdout + proc.stderr)
            self.assertFalse(os.path.exists(app))
            # What the message says to run is enough.
            admin_sql("postgresql", rights,
                      'GRANT USAGE, CREATE ON SCHEMA public TO "tally_newcomer"')
            proc = tallyhost("sample", app, "--employees", "5", "--no-register", "--db", newcomer)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            self.assertEqual(database_event(app, None)["dialect"], "postgresql")
        finally:
            admin_sql("postgresql", spec, "DROP DATABASE IF EXISTS tally_rights")
            admin_sql("postgresql", spec, "DROP ROLE IF EXISTS tally_newcomer")

    def test_a_data_source_name_from_the_users_odbc_ini(self):
        for server, spec in SERVERS.items():
            with self.subTest(server=server):
                keys = dict(part.split("=", 1) for part in spec[len("odbc:"):].split(";") if part)
                ini = os.path.join(TMP, "odbc-%s.ini" % server)
                with open(ini, "w", encoding="utf-8") as f:
                    f.write("[tally]\n")
                    for key in ("Driver", "Server", "Port", "Database"):
                        f.write("%s = %s\n" % (key, keys[key]))
                    f.write("Servername = %s\n" % keys["Server"])  # psqlODBC's own key
                dsn = "odbc:DSN=tally;Uid=%s;Pwd=%s;" % (keys["Uid"], keys["Pwd"])
                os.environ["ODBCINI"] = ini
                try:
                    event = database_event(APPS[server], dsn)
                    self.assertEqual(event["dialect"], server)
                    self.assertEqual(event["connection"], "odbc:DSN=tally;Uid=tally;Pwd=***;")
                    by_name = session(APPS[server], dsn, "Tallymonth.KQ", "考勤月報表",
                                      "AttenResult", "2024-02-01", "node Root.0\nconfirm\n")
                    in_full = session(APPS[server], spec, "Tallymonth.KQ", "考勤月報表",
                                      "AttenResult", "2024-02-01", "node Root.0\nconfirm\n")
                    self.assertEqual(by_name[0], in_full[0])
                    proc = subprocess.run(["/usr/bin/python3", COMPARE, in_full[1][0],
                                           by_name[1][0]], capture_output=True, text=True)
                    self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
                finally:
                    del os.environ["ODBCINI"]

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
                                    ("no host tables", no_tables, "中沒有主程式的資料表")):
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
    global TMP
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    SERVERS.update(read_servers(sys.argv[2]))
    TMP = begin("tallyhost-servers.", sys.argv[1])
    for server, spec in SERVERS.items():
        app = os.path.join(TMP, "app-" + server)
        proc = write_sample(app, 40, "--no-register", "--db", spec)
        if PASSWORD in proc.stdout + proc.stderr:
            print("the sample command showed the password")
            return 1
        APPS[server] = app
    run_cases(argv=sys.argv[:1])


if __name__ == "__main__":
    sys.exit(main())
