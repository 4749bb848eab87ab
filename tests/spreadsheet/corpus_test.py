#!/usr/bin/python3
"""Robustness of the .xlsx codec on files nobody here made.

  corpus_test.py TALLYHOST CORPUS_DIR WORK_DIR [--mem-mb N] [--timeout S]

Runs `tallyhost sheet copy` on every .xlsx of CORPUS_DIR, each under a time limit (and a
memory limit unless N is 0, as under AddressSanitizer). Every run must either end with a
clear error (exit 1 and a message naming the file) or give a copy that openpyxl reads with
the same values, styles, heights, widths, merges, notes, links, validations and conditional
formats as the original (when openpyxl reads the original at all; xlsx_compare.py).
A crash, a hang, a silent failure or a copy that reads differently fails the test.
Prints the counts.
"""

import json
import os
import resource
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xlsx_compare  # noqa: E402


def limit(mem_mb):
    def apply():
        if mem_mb:
            resource.setrlimit(resource.RLIMIT_AS, (mem_mb << 20, mem_mb << 20))
    return apply


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    opts = dict(a[2:].split("=", 1) for a in argv if a.startswith("--") and "=" in a)
    tool, corpus, work = args[:3]
    mem_mb = int(opts.get("mem-mb", "2048"))
    timeout = float(opts.get("timeout", "60"))
    os.makedirs(work, exist_ok=True)
    counts = {"copied and read the same": 0, "clear error": 0,
              "copied; original unreadable by openpyxl": 0}
    failures = []
    files = sorted(f for f in os.listdir(corpus) if f.lower().endswith(".xlsx"))
    for name in files:
        src = os.path.join(corpus, name)
        dst = os.path.join(work, name)
        if os.path.exists(dst):
            os.remove(dst)
        try:
            run = subprocess.run([tool, "sheet", "copy", src, dst], capture_output=True,
                                 text=True, timeout=timeout, preexec_fn=limit(mem_mb))
        except subprocess.TimeoutExpired:
            failures.append("%s: no answer within %.0f s" % (name, timeout))
            continue
        if run.returncode == 1:
            msg = run.stderr.strip()
            if name not in msg or "1004" not in msg:
                failures.append("%s: error without the file's name: %r" % (name, msg))
            elif os.path.exists(dst):
                failures.append("%s: a failed copy left a file behind" % name)
            else:
                counts["clear error"] += 1
            print("error  %s: %s" % (name, msg.splitlines()[-1] if msg else ""))
            continue
        if run.returncode != 0:
            failures.append("%s: exit %d: %s" % (name, run.returncode, run.stderr[-2000:]))
            continue
        try:
            original = xlsx_compare.describe(src, False)
            if not original["sheets"]:
                raise ValueError("openpyxl sees no sheets")
        except Exception:  # noqa: BLE001 - openpyxl cannot read it: nothing to compare with
            counts["copied; original unreadable by openpyxl"] += 1
            print("copied %s (openpyxl cannot read the original)" % name)
            continue
        try:
            copy = xlsx_compare.describe(dst, False)
        except Exception as e:  # noqa: BLE001
            failures.append("%s: openpyxl cannot read the copy: %s: %s" % (name, type(e).__name__, e))
            continue
        problems = []
        xlsx_compare.diff(original, copy, "book", problems)
        if problems:
            failures.append("%s: reads differently:\n    %s" % (name, "\n    ".join(problems[:8])))
        else:
            counts["copied and read the same"] += 1
            print("same   %s" % name)
        # The inspection tool reads the copy too, and prints JSON that parses.
        dump = subprocess.run([tool, "sheet", "dump", dst], capture_output=True, text=True,
                              timeout=timeout, preexec_fn=limit(mem_mb))
        try:
            if dump.returncode != 0:
                raise ValueError(dump.stderr.strip())
            sheets = json.loads(dump.stdout)["sheets"]
            if [s["name"] for s in sheets] != copy["sheets"]:
                raise ValueError("sheet names %s" % [s["name"] for s in sheets])
        except (ValueError, KeyError) as e:
            failures.append("%s: sheet dump of the copy: %s" % (name, e))
    print("\n%d files: %s" % (len(files), ", ".join("%d %s" % (v, k) for k, v in counts.items())))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
