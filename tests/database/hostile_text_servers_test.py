#!/usr/bin/python3
"""Hostile text through every place where outside text enters a statement, over the servers.

Usage: hostile_text_servers_test.py PATH-TO-TALLYHOST CONNECTIONS-FILE

Puts the sample onto a database of its own on each server, makes its contents hostile (a
department caption ending in a backslash, a team named like an injection, a catalogue column
name holding a second statement) and drives the launcher: search boxes, tree clicks, template
fields and body expressions (run and `template check`), the table and title arguments. Every
session must end (no hang), list what the data says and nothing more, and leave the database
as it was: the guard table keeps its row and no table of the attacks exists. A role that may
not read UserInfo, Dict_Pub or the result table sees the database's refusal.
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

import openpyxl

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from tallyhost_tests import (begin, events, read_servers, run_cases, tallyhost,  # noqa: E402
                             write_sample)

# A session that hangs fails by itself, well inside the test's own time.
SESSION_TIMEOUT = 240
SERVERS = {}  # name -> connection text of the run's own database
SPECS = {}  # name -> connection text of this test's database
TMP = None
APPS = {}
PASSWORD = "tally-test-pw"
DATABASE = "hostile_%d" % os.getpid()
DEPT = "品管部"


def port_of(spec):
    return re.search(r"Port=(\d+)", spec).group(1)


def sql(server, statement, database=DATABASE):
    """Runs statements with the server's own client; gives its output rows."""
    spec = SERVERS[server]
    if server == "postgresql":
        cmd = ["psql", "-h", "127.0.0.1", "-p", port_of(spec), "-U", "tally", "-d", database,
               "-At", "-v", "ON_ERROR_STOP=1", "-c", statement]
        e = dict(os.environ, PGPASSWORD=PASSWORD)
    else:
        cmd = ["mariadb", "--no-defaults", "-h", "127.0.0.1", "-P", port_of(spec), "-utally",
               "-p" + PASSWORD, "-N", "-B", database, "-e",
               "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES'); " + statement]
        e = dict(os.environ)
    proc = subprocess.run(cmd, capture_output=True, text=True, env=e, timeout=60)
    if proc.returncode != 0:
        raise AssertionError("%s: %s" % (statement, proc.stderr))
    return [line for line in proc.stdout.splitlines() if line]


def session(server, script, app=None, table="AttenResult", title="考勤月報表",
            progid="Tallymonth.KQ", db=None):
    args = ["run", progid, "--app", app or APPS[server], "--user", "admin", "--title", title,
            "--table", table, "--date", "2024-02-01", "--script", "-"]
    if db:
        args += ["--db", db]
    proc = tallyhost(*args, script=script, timeout=SESSION_TIMEOUT)
    return proc, events(proc)


# Both plug-ins: their own searches (exact number, or number contained) and trees.
PLUGINS = (
    dict(progid="Tallymonth.KQ", title="考勤月報表", table="AttenResult"),
    dict(progid="Tallysum.KQ", title="考勤匯總報表", table="AttenSum"),
)


def states(shown):
    return [e for e in shown if e["event"] == "state"]


def boxes(shown):
    return [e for e in shown if e["event"] == "msgbox"]


class HostileText(unittest.TestCase):
    def assertEnded(self, proc):
        """A run that ended by itself: a report, or a failed, refused or cancelled export
        (exit 0, 1, 3, 4), not a crash, a sanitizer's report or a usage error."""
        self.assertIn(proc.returncode, (0, 1, 3, 4), proc.stderr)
        self.assertNotIn("Sanitizer", proc.stderr)

    def assertUntouched(self, server):
        tables = sql(server, "SELECT lower(table_name) FROM information_schema.tables WHERE "
                     "lower(table_name) LIKE 'pwn%'" +
                     (" AND table_schema = DATABASE()" if server == "mariadb" else ""))
        self.assertEqual(tables, [], "an attack created a table")
        self.assertEqual(sql(server, "SELECT n FROM canary"), ["1"])
        self.assertEqual(sql(server, "SELECT count(*) FROM PersInfo WHERE Employee = 'pwned'"),
                         ["0"])

    def test_search_boxes(self):
        texts = [
            ("empid", "\\"),
            ("empid", "\\' OR 1=1 #"),
            ("empid", "' OR 1=1 -- "),
            ("employee", "\\%' OR SLEEP(100) #"),
            ("employee", "E'\\'';UPDATE PersInfo SET Employee='pwned';--"),
            ("employee", "$$;$$;CREATE TABLE pwn1 (a int)"),
        ]
        for server in SPECS:
            for plugin in PLUGINS:
                for box, text in texts:
                    with self.subTest(server=server, plugin=plugin["progid"], box=box, text=text):
                        self.search(server, plugin, box, text)

    def search(self, server, plugin, box, text):
        proc, shown = session(server, "%s %s\nenter %s\ndump\n" % (box, text, box),
                              **plugin)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(boxes(shown), [])
        self.assertEqual(states(shown)[-1]["items"], [])
        self.assertUntouched(server)

    def test_tree_captions_from_the_dictionary(self):
        for server in SPECS:
            for plugin in PLUGINS:
                with self.subTest(server=server, plugin=plugin["progid"]):
                    self.tree(server, plugin)

    def tree(self, server, plugin):
        _, shown = session(server, "dump\n", **plugin)
        tree = states(shown)[0]["tree"]
        texts = {n["key"]: n["text"] for n in tree}
        for caption in (DEPT + "\\", "x'; DROP TABLE canary; --"):
            keys = [k for k, t in texts.items() if t == caption]
            self.assertTrue(keys, "no node %r" % caption)
            key = keys[0]
            # The node and its parents, from the team or department up to the factory.
            names = [texts[".".join(key.split(".")[:n])]
                     for n in range(key.count(".") + 1, 1, -1)]
            columns = ["Team", "Dept", "Factory"][3 - len(names):]
            where = " AND ".join("%s = '%s'" % (c, v.replace("'", "''"))
                                 for c, v in zip(columns, names))
            expected = sql(server, "SELECT count(*) FROM PersInfo WHERE " + where)[0]
            proc, clicked = session(server, "node %s\ndump\n" % key, **plugin)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            self.assertEqual(boxes(clicked), [], caption)
            self.assertEqual(len(states(clicked)[-1]["items"]), int(expected), caption)
            self.assertGreater(int(expected), 0)
        self.assertUntouched(server)

    def test_missing_rights_are_named(self):
        """A role that may read every table but one: the window, or the report's error
        ending, names that table with the server's refusal."""
        for server in SPECS:
            for table, script in (("UserInfo", "dump\n"), ("Dict_Pub", "dump\n"),
                                  ("AttenResult", "node Root.0\nanswer 0\nconfirm\n")):
                with self.subTest(server=server, table=table):
                    role = "%s_%s" % (DATABASE, table.lower())
                    self.grant_all_but(server, role, table)
                    try:
                        spec = re.sub(r"Pwd=[^;]*", "Pwd=ro-pw",
                                      re.sub(r"Uid=[^;]*", "Uid=" + role, SPECS[server]))
                        proc, shown = session(server, script, db=spec)
                        self.assertEnded(proc)
                        texts = [b["text"] for b in boxes(shown)]
                        self.assertEqual(len(texts), 1, texts)
                        self.assertIn("denied", texts[0].lower())
                        self.assertIn(table.lower(), texts[0].lower())
                    finally:
                        self.drop_role(server, role)

    def grant_all_but(self, server, role, table):
        if server == "postgresql":
            sql(server, "CREATE ROLE %s LOGIN PASSWORD 'ro-pw'" % role)
            sql(server, "GRANT CONNECT ON DATABASE %s TO %s" % (DATABASE, role))
            sql(server, "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role)
            sql(server, "REVOKE SELECT ON %s FROM %s" % (table, role))
            return
        user = "'%s'@'127.0.0.1'" % role
        sql(server, "CREATE USER %s IDENTIFIED BY 'ro-pw'" % user)
        for name in sql(server, "SELECT table_name FROM information_schema.tables WHERE "
                        "table_schema = DATABASE()"):
            if name != table:
                sql(server, "GRANT SELECT ON %s.%s TO %s" % (DATABASE, name, user))

    def drop_role(self, server, role):
        if server == "postgresql":
            sql(server, "REVOKE ALL ON ALL TABLES IN SCHEMA public FROM " + role)
            sql(server, "REVOKE ALL ON DATABASE %s FROM %s" % (DATABASE, role))
            sql(server, "DROP ROLE " + role)
        else:
            sql(server, "DROP USER '%s'@'127.0.0.1'" % role)

    def hostile_template(self, server, name, expression, title="考勤月報表"):
        """An application folder whose only template of title holds expression in L4 (a
        day-row field of the monthly template, a data-row field of the summary one)."""
        app = os.path.join(TMP, "%s-%s" % (name, server))
        if not os.path.exists(app):
            shutil.copytree(APPS[server], app)
        model = os.path.join(app, "Model")
        for f in os.listdir(model):
            if f.startswith(title):
                os.remove(os.path.join(model, f))
        wb = openpyxl.load_workbook(os.path.join(APPS[server], "Model", title + ".xlsx"))
        wb.active["L4"] = expression
        path = os.path.join(model, title + ".xlsx")
        wb.save(path)
        return app, path

    def test_template_body_expressions(self):
        expressions = [
            "[出勤天數]||E'\\'';CREATE TABLE pwn3 (a int);--'",
            "E'\\'';COMMIT;SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE;"
            "UPDATE PersInfo SET Employee='pwned';--'",
            "[出勤天數]+'\\'';CREATE TABLE pwn4 (a int);#'",
            "$x$ ' $x$;CREATE TABLE pwn5 (a int);-- '",
            "1 /*! ;CREATE TABLE pwn6 (a int) */",
            "set_config('default_transaction_read_only','off',false)",
        ]
        for server in SPECS:
            for plugin in PLUGINS:
                for i, expression in enumerate(expressions):
                    with self.subTest(server=server, plugin=plugin["progid"],
                                      expression=expression):
                        self.template_run(server, plugin, i, expression)

    def template_run(self, server, plugin, i, expression):
        app, path = self.hostile_template(server, "template%d-%s" % (i, plugin["table"]),
                                          expression, plugin["title"])
        check = tallyhost("template", "check", path, "--db", SPECS[server], "--table",
                          plugin["table"], timeout=SESSION_TIMEOUT)
        self.assertNotIn("Traceback", check.stderr)
        proc, shown = session(server, "node Root.0\nanswer 0\nconfirm\ndump\n", app=app,
                              **plugin)
        self.assertEnded(proc)
        self.assertUntouched(server)
        # A later statement of the same kind of run still cannot write.
        proc, shown = session(server, "empid A00001\nenter empid\ndump\n", app=app, **plugin)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertUntouched(server)

    def test_table_and_title_arguments(self):
        for server in SPECS:
            for table, title in (("AttenResult; CREATE TABLE pwn7 (a int)", "考勤月報表"),
                                 ("AttenResult\\", "考勤月報表"),
                                 ("AttenResult", "考勤月報表'; CREATE TABLE pwn8 (a int); --")):
                with self.subTest(server=server, table=table, title=title):
                    proc, shown = session(server, "node Root.0\nanswer 0\nconfirm\n",
                                          table=table, title=title)
                    self.assertEnded(proc)
                    self.assertUntouched(server)
                    # The template check names the table in statements of its own too.
                    check = tallyhost("template", "check",
                                      os.path.join(APPS[server], "Model", "考勤月報表.xlsx"),
                                      "--db", SPECS[server], "--table", table,
                                      timeout=SESSION_TIMEOUT)
                    self.assertNotIn("Traceback", check.stderr)
                    if table != "AttenResult":
                        self.assertNotEqual(check.returncode, 0, check.stdout)
                    self.assertUntouched(server)

    def test_catalogue_contents(self):
        for server in SPECS:
            with self.subTest(server=server):
                app = os.path.join(TMP, "catalogue-" + server)
                shutil.copytree(APPS[server], app)
                where = " WHERE TableName = 'AttenResult' AND Info = '上班1'"
                original = sql(server, "SELECT FieldName FROM TableInfo" + where)[0]
                sql(server, "UPDATE TableInfo SET FieldName = "
                    "'WkDate; CREATE TABLE pwn9 (a int)'" + where)
                try:
                    proc, shown = session(server, "node Root.0\nanswer 0\nconfirm\n", app=app)
                    self.assertEnded(proc)
                    self.assertUntouched(server)
                finally:
                    sql(server, "UPDATE TableInfo SET FieldName = '%s'" % original + where)


def make_hostile(server):
    """A guard table, and dictionary and personnel rows named like attacks."""
    concat = "Dept || '\\'" if server == "postgresql" else "CONCAT(Dept, '\\')"
    sql(server, "CREATE TABLE canary (n INTEGER)")
    sql(server, "INSERT INTO canary VALUES (1)")
    sql(server, "UPDATE PersInfo SET Dept = %s WHERE Dept = '%s'" % (concat, DEPT))
    sql(server, "UPDATE Dict_Pub SET SubItem = '%s\\' WHERE SubItem = '%s'" % (DEPT, DEPT))
    team = sql(server, "SELECT Team FROM PersInfo WHERE Team IS NOT NULL AND Team <> '' "
               "ORDER BY Team LIMIT 1")[0]
    hostile = "x''; DROP TABLE canary; --"
    team = team.replace("'", "''")
    sql(server, "UPDATE PersInfo SET Team = '%s' WHERE Team = '%s'" % (hostile, team))
    sql(server, "UPDATE Dict_Pub SET SubItem = '%s' WHERE SubItem = '%s'" % (hostile, team))


def main():
    global TMP
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    SERVERS.update(read_servers(sys.argv[2]))
    TMP = begin("hostile-text.", sys.argv[1])
    try:
        for server, spec in SERVERS.items():
            admin = "postgres" if server == "postgresql" else "mysql"
            sql(server, "CREATE DATABASE " + DATABASE +
                (" CHARACTER SET utf8mb4" if server == "mariadb" else ""), database=admin)
            SPECS[server] = re.sub(r"Database=[^;]*", "Database=" + DATABASE, spec)
            app = os.path.join(TMP, "app-" + server)
            write_sample(app, 40, "--no-register", "--db", SPECS[server],
                         timeout=SESSION_TIMEOUT)
            APPS[server] = app
            make_hostile(server)
        run_cases(argv=sys.argv[:1])
    finally:
        for server in SPECS:
            admin = "postgres" if server == "postgresql" else "mysql"
            try:
                sql(server, "DROP DATABASE " + DATABASE +
                    (" WITH (FORCE)" if server == "postgresql" else ""), database=admin)
            except AssertionError as error:
                print(error)


if __name__ == "__main__":
    sys.exit(main())
