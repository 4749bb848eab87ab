#!/usr/bin/python3
"""The installed tallyhost: `cmake --install` into a temporary prefix, the prefix moved, and a
scripted export run from there.

Usage: install_test.py BUILD-DIR
"""

import json
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from tallyhost_tests import begin, env, run_cases  # noqa: E402

BUILD = None
TMP = None
PREFIX = None  # the prefix after the move


def runpaths(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                         check=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines()
            if "RUNPATH" in line or "RPATH" in line]


class Installed(unittest.TestCase):
    def test_layout(self):
        for part in ("bin/tallyhost", "lib/tally/libTallymonth.so", "lib/tally/libTallysum.so",
                     "lib/tally/libtally_sheet.so", "share/man/man1/tallyhost.1",
                     "share/bash-completion/completions/tallyhost",
                     "share/tally/templates/考勤月報表.xlsx", "share/doc/tally/README.md"):
            with self.subTest(part=part):
                self.assertTrue(os.path.isfile(os.path.join(PREFIX, part)))

    def test_runpaths_are_relative(self):
        binaries = [os.path.join(PREFIX, "bin", "tallyhost")]
        lib = os.path.join(PREFIX, "lib", "tally")
        binaries += [os.path.join(lib, name) for name in sorted(os.listdir(lib))]
        for binary in binaries:
            with self.subTest(binary=os.path.basename(binary)):
                paths = runpaths(binary)
                self.assertTrue(paths, "no RUNPATH")
                for entry in ":".join(paths).split(":"):
                    self.assertTrue(entry.startswith("$ORIGIN"), entry)

    def test_a_scripted_export_from_the_moved_prefix(self):
        tallyhost = os.path.join(PREFIX, "bin", "tallyhost")
        # From a folder unrelated to the build and the prefix.
        work = os.path.join(TMP, "elsewhere")
        os.makedirs(work, exist_ok=True)
        sample = subprocess.run([tallyhost, "sample", "app", "--employees", "12", "--no-register"],
                                cwd=work, capture_output=True, text=True, env=env(), timeout=600)
        self.assertEqual(sample.returncode, 0, sample.stderr)
        app = os.path.join(work, "app")
        # The plug-ins and templates are the installed ones.
        for name in ("libTallymonth.so", "libTallysum.so"):
            with open(os.path.join(app, "plugins", name), "rb") as a, \
                    open(os.path.join(PREFIX, "lib", "tally", name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        run = subprocess.run([tallyhost, "run", "Tallymonth.KQ", "--app", "app", "--user", "admin",
                              "--title", "考勤月報表", "--table", "AttenResult", "--date",
                              "2024-02-01", "--script", "-"],
                             input="node Root.0.0\nselect 0 1\nconfirm\n", cwd=work,
                             capture_output=True, text=True, env=env(), timeout=600)
        self.assertEqual(run.returncode, 0, run.stderr)
        done = json.loads(run.stdout.splitlines()[-1])
        self.assertEqual((done["event"], done["outcome"], done["blocks"]), ("done", "made", 2))
        import xlrd
        book = xlrd.open_workbook(done["path"])
        self.assertGreater(max(sheet.nrows for sheet in book.sheets()), 10)
        demo = subprocess.run([tallyhost, "demo"], cwd=work, capture_output=True, text=True,
                              env=env(), timeout=600)
        self.assertEqual(demo.returncode, 0, demo.stderr)
        self.assertIn("output: ", demo.stdout)

    def test_bash_completion_offers_the_commands(self):
        script = os.path.join(PREFIX, "share", "bash-completion", "completions", "tallyhost")
        main = "/usr/share/bash-completion/bash_completion"
        if not os.path.exists(main):
            self.skipTest("bash-completion is not installed")
        for line, expected in (("tallyhost te", ["template"]),
                               ("tallyhost sheet d", ["dump"]),
                               ("tallyhost run Tallym", ["Tallymonth.KQ"])):
            with self.subTest(line=line):
                words = line.split(" ")
                probe = ("source %s; source %s; COMP_WORDS=(%s); COMP_CWORD=%d; "
                         "COMP_LINE='%s'; COMP_POINT=%d; _tallyhost; echo \"${COMPREPLY[@]}\""
                         % (main, script, " ".join(words), len(words) - 1, line, len(line)))
                out = subprocess.run(["bash", "-c", probe], capture_output=True, text=True)
                self.assertEqual(out.stdout.split(), expected, out.stderr)

    def test_manual_page_formats(self):
        page = os.path.join(PREFIX, "share", "man", "man1", "tallyhost.1")
        out = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                             env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
        self.assertEqual(out.returncode, 0, out.stderr)
        text = re.sub(".\b", "", out.stdout)  # overstrike bold and underline
        self.assertIn("EXIT STATUS", text)
        self.assertIn("exports.log", text)
        self.assertNotIn("warning", out.stderr)


def main():
    global BUILD, TMP, PREFIX
    BUILD = os.path.abspath(sys.argv.pop(1))
    TMP = begin("tally-install.")
    first = os.path.join(TMP, "prefix")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", first], check=True,
                   capture_output=True)
    PREFIX = os.path.join(TMP, "moved", "elsewhere")
    os.makedirs(os.path.dirname(PREFIX))
    shutil.move(first, PREFIX)
    run_cases()


if __name__ == "__main__":
    main()
