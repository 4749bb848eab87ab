#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

usage: check_includes.py SOURCE_ROOT LAYER...   (layers lowest first, as CMakeLists.txt lists them)

A file in <layer>/ may include headers of its own layer and of the layers before it; an include
of any other project folder (tests/, bench/, ...) from a layer is refused too.
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')
SOURCES = {".cpp", ".h", ".in"}


def main(argv):
    if len(argv) < 3 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) > 1 and argv[1] in ("-h", "--help") else 2
    root = pathlib.Path(argv[1])
    rank = {layer: i for i, layer in enumerate(argv[2:])}
    others = {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")}
    wrong = []
    for layer, own in rank.items():
        for path in sorted((root / layer).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if target in rank and rank[target] <= own:
                    continue
                if target not in rank and target not in others:
                    continue  # a header from outside the project
                where = f"{path.relative_to(root)}:{number}"
                if target in rank:
                    wrong.append(f"{where}: {layer}/ includes {target}/, a layer above it")
                else:
                    wrong.append(f"{where}: {layer}/ includes {target}/, which is not a layer")
    for message in wrong:
        print(message)
    if wrong:
        print(f"{len(wrong)} include(s) against the layer order: {' < '.join(rank)}")
        return 1
    print(f"includes follow the layer order: {' < '.join(rank)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
