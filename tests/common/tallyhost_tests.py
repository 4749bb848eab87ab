"""What the test programs that drive the built tallyhost share: the program under test and the
test program's scratch folder, the environment of every run, running it, reading its JSON
events, the sample folder, and the test run's database servers.

A test program calls begin() first, from its main, and run_cases() last; the other helpers
use what begin() named. The scratch folder goes when the program ends, however it ends.
"""

import atexit
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# The sample templates, from the source tree.
TEMPLATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples",
                         "templates")

_tallyhost = None
_tmp = None


def begin(prefix, tallyhost=None):
    """Makes the test program's scratch folder (under TALLY_TEST_TMP when the test run sets
    it) and names the tallyhost the helpers run; gives the folder."""
    global _tallyhost, _tmp
    _tallyhost = tallyhost and os.path.abspath(tallyhost)
    root = os.environ.get("TALLY_TEST_TMP")
    if root:
        os.makedirs(root, exist_ok=True)
    _tmp = tempfile.mkdtemp(prefix=prefix, dir=root or None)
    atexit.register(shutil.rmtree, _tmp, ignore_errors=True)
    return _tmp


def env():
    """A fresh environment for one run: offscreen, the traditional Chinese interface, no
    display. The user's component registry and export log are never touched: both would go
    to the scratch folder."""
    e = dict(os.environ)
    e["QT_QPA_PLATFORM"] = "offscreen"
    e["TALLY_UI_LANG"] = "1028"
    e.pop("DISPLAY", None)
    e.pop("WAYLAND_DISPLAY", None)
    e["TALLY_REGISTRY"] = os.path.join(_tmp, "unused-registry.reg")
    e["XDG_STATE_HOME"] = os.path.join(_tmp, "state")
    return e


def tallyhost(*args, script=None, timeout=600, errors="strict"):
    """Runs tallyhost with the script text on its standard input; output as text."""
    return subprocess.run([_tallyhost] + list(args), input=script, capture_output=True,
                          encoding="utf-8", errors=errors, env=env(), timeout=timeout)


def events(proc):
    """The JSON events a run wrote, in order."""
    return [json.loads(line) for line in proc.stdout.splitlines() if line.strip()]


def export(app, run):
    """Exports every employee with run = (progid, title, table, working date, period lines);
    gives the process and its events. Ill-formed output bytes read as U+FFFD."""
    progid, title, table, date, period = run
    proc = tallyhost("run", progid, "--app", app, "--user", "admin", "--title", title, "--table",
                     table, "--date", date, "--script", "-",
                     script=period + "node Root\nconfirm\nclose\n", errors="replace")
    return proc, events(proc)


def write_sample(folder, employees, *extra, timeout=600):
    """Writes a sample application folder with `tallyhost sample`; gives the process. When it
    fails the test program ends here."""
    proc = tallyhost("sample", folder, "--employees", str(employees), *extra, timeout=timeout)
    if proc.returncode != 0:
        sys.exit("tallyhost sample failed:\n" + proc.stdout + proc.stderr)
    return proc


def copy_with_empty_model(sample, name):
    """A copy of the sample folder in the scratch folder, its Model folder empty."""
    app = os.path.join(_tmp, name)
    shutil.copytree(sample, app)
    shutil.rmtree(os.path.join(app, "Model"))
    os.makedirs(os.path.join(app, "Model"))
    return app


def read_servers(path):
    """The test run's servers from its connections file: name -> connection text."""
    names = {"TALLY_TEST_POSTGRES": "postgresql", "TALLY_TEST_MARIADB": "mariadb"}
    servers = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            if key in names:
                servers[names[key]] = "odbc:" + value
    return servers


def run_cases(argv=None):
    """Runs the test program's cases and exits 0 when all passed, 1 otherwise."""
    result = unittest.main(argv=argv, verbosity=2, exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
