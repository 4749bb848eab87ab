#!/usr/bin/python3
"""`tallyhost show` names the database it reads in the window's title bar.

Usage: tallyhost_show_title_test.py PATH-TO-TALLYHOST

Runs the window on a private X server (xvfb-run) over the sample folder's SQLite file and
reads the top-level windows' titles with xwininfo until the selection window is there.
"""

import os
import shutil
import subprocess
import sys
import tempfile


def main():
    tallyhost = os.path.abspath(sys.argv[1])
    tmp = tempfile.mkdtemp(prefix="tallyhost-show.", dir=os.environ.get("TALLY_TEST_TMP") or None)
    env = dict(os.environ, TALLY_REGISTRY=os.path.join(tmp, "registry.reg"), TALLY_UI_LANG="1028")
    env.pop("QT_QPA_PLATFORM", None)
    try:
        app = os.path.join(tmp, "app")
        subprocess.run([tallyhost, "sample", app, "--employees", "12", "--no-register"], env=env,
                       check=True, capture_output=True, timeout=300)
        script = os.path.join(tmp, "look.sh")
        with open(script, "w", encoding="utf-8") as f:
            f.write("""#!/bin/bash
"$1" show Tallymonth.KQ --app "$2" --user admin --title 考勤月報表 --table AttenResult &
pid=$!
# Until the window is up (or the program ended); no time limit of our own beyond ctest's.
# The window shows its caption first and names the database once it has loaded: a shown
# window gets 60 s more to do so.
seen=0
while kill -0 $pid 2>/dev/null; do
  titles=$(xwininfo -root -tree | grep -o '"考勤月報表[^"]*"')
  if [ -n "$titles" ]; then
    seen=$((seen + 1))
    if grep -q ' — ' <<<"$titles" || [ $seen -ge 300 ]; then echo "$titles"; break; fi
  fi
  sleep 0.2
done
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
""")
        os.chmod(script, 0o755)
        proc = subprocess.run(["xvfb-run", "-a", script, tallyhost, app], env=env,
                              capture_output=True, text=True, timeout=600)
        titles = proc.stdout.strip().splitlines()
        expected = " — sqlite:" + os.path.join(app, "host.db") + " (sqlite)"
        if not any(t.strip('"').endswith(expected) for t in titles):
            print("no title ends with %r: %r\n%s" % (expected, titles, proc.stderr))
            return 1
        print("title:", titles[0])
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
