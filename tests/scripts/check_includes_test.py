#!/usr/bin/env python3
"""scripts/check_includes.py on small trees: each case plants one include and names the
result it must give (exit code and the file:line it must report)."""

import os
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_includes.py"
LAYERS = ["low", "mid", "high"]

# (where, the include line, exit code, what the report must name)
CASES = [
    ("mid/a.cpp", '#include "low/x.h"', 0, None),
    ("mid/a.cpp", '#include "mid/y.h"', 0, None),
    ("mid/sub/a.h", '#include "high/z.h"', 1, "mid/sub/a.h:2: mid/ includes high/, a layer above"),
    ("low/a.cpp", '  #  include "mid/y.h"', 1, "low/a.cpp:2: low/ includes mid/"),
    ("low/a.in", '#include "high/z.h"', 1, "low/a.in:2"),
    ("low/a.cpp", '#include "tests/common/t.h"', 1, "low/ includes tests/, which is not a layer"),
    ("low/a.cpp", '#include <high/z.h>', 0, None),  # a system header of that name
    ("low/a.cpp", '// #include "high/z.h"', 0, None),
    ("low/a.txt", '#include "high/z.h"', 0, None),  # not a source file
    ("tests/low/a.cpp", '#include "high/z.h"', 0, None),  # tests may include any layer
]


def run_case(root, where, line):
    for folder in LAYERS + ["tests"]:
        (root / folder).mkdir(parents=True, exist_ok=True)
    path = root / where
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("// a file\n" + line + "\n", encoding="utf-8")
    return subprocess.run([sys.executable, str(CHECK), str(root)] + LAYERS,
                          capture_output=True, text=True)


def main():
    base = os.environ.get("TALLY_TEST_TMP") or None
    failures = 0
    for where, line, code, named in CASES:
        with tempfile.TemporaryDirectory(prefix="check_includes.", dir=base) as folder:
            result = run_case(pathlib.Path(folder), where, line)
        output = result.stdout + result.stderr
        ok = result.returncode == code and (named is None or named in output)
        if not ok:
            failures += 1
            print(f"FAIL {where}: {line!r}: exit {result.returncode}, wanted {code}\n{output}")
    if not failures:
        print("every case as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
