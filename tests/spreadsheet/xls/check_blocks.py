#!/usr/bin/python3
"""Checks that what a template keeps beside its cells came along with every copy of its
block in a report, at the block's own place, and nowhere else: notes and links with xlrd,
notes, conditional formats, validations and pictures with LibreOffice (the report re-saved
as .xlsx, read with openpyxl).

  check_blocks.py REPORT.xls SPEC.json

SPEC: a list of {"sheet": name, "starts": [first row of each block, 1-based],
       "notes": {"B3": text}, "links": {"M36": url},
       "cond_formats": {"I4:I34": "cellIs"}, "validations": {"K36": "list"},
       "pictures": ["C1"] (or ["C1:C5"]: the rows its corners stand in)}, one
      per sheet checked.
Cells and ranges are given for a block starting at row 1; a kind left out is not checked,
an empty one means none on the sheet. Prints every difference; exit 0 when there is none."""
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import openpyxl
import xlrd


def rc(ref):
    m = re.match(r"\$?([A-Z]+)\$?(\d+)$", ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return int(m.group(2)) - 1, col - 1


def name(r, c):
    return xlrd.cellname(r, c)


def moved(ref, by):
    """A cell or range moved down by `by` rows."""
    parts = []
    for p in ref.split(":"):
        r, c = rc(p)
        parts.append(name(r + by, c))
    return ":".join(parts)


def cells_of(sqref):
    """Every cell of a space-separated list of ranges."""
    out = set()
    for piece in str(sqref).split():
        a, _, b = piece.partition(":")
        r1, c1 = rc(a)
        r2, c2 = rc(b or a)
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                out.add((r, c))
    return out


def expected_cells(ranges, starts):
    out = set()
    for s in starts:
        for rng in ranges:
            out |= cells_of(moved(rng, s - 1))
    return out


def check_xlrd(path, spec, fails):
    book = xlrd.open_workbook(path, formatting_info=True)
    ws = book.sheet_by_name(spec["sheet"])
    if "notes" in spec:
        check_notes(ws, spec, fails)
    if "links" in spec:
        check_links(ws, spec, fails)


def check_notes(ws, spec, fails):
    want = {}
    for s in spec["starts"]:
        for ref, text in spec.get("notes", {}).items():
            want[moved(ref, s - 1)] = text
    got = {name(r, c): n.text for (r, c), n in ws.cell_note_map.items()}
    for ref in sorted(set(want) | set(got)):
        if want.get(ref) != got.get(ref):
            fails.append(spec["sheet"] + ": note %s: %r, expected %r" % (ref, got.get(ref), want.get(ref)))


def check_links(ws, spec, fails):
    want = {}
    for s in spec["starts"]:
        for ref, url in spec.get("links", {}).items():
            want[moved(ref, s - 1)] = url
    got = {name(h.frowx, h.fcolx): h.url_or_path for h in ws.hyperlink_list}
    for ref in sorted(set(want) | set(got)):
        if want.get(ref) != got.get(ref):
            fails.append(spec["sheet"] + ": link %s: %r, expected %r" % (ref, got.get(ref), want.get(ref)))


def lo_book(path):
    tmp = tempfile.mkdtemp()
    try:
        src = os.path.join(tmp, "in.xls")
        shutil.copy(path, src)
        with open("/tmp/lo-prof-xls-check.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            subprocess.run(["soffice", "--headless",
                            "-env:UserInstallation=file:///tmp/lo-prof-xls-check",
                            "--convert-to", "xlsx", "--outdir", tmp, src], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
        return openpyxl.load_workbook(os.path.join(tmp, "in.xlsx"))
    finally:
        shutil.rmtree(tmp)


def check_lo(book, spec, fails):
    ws = book[spec["sheet"]]
    for kind, check in (("cond_formats", check_rules), ("validations", check_validations),
                        ("pictures", check_pictures), ("notes", check_comments)):
        if kind in spec:
            check(ws, spec, fails)


def check_rules(ws, spec, fails):
    starts = spec["starts"]
    # Each kind of rule covers its cells in every block and no other cell.
    got = {}
    for cf in ws.conditional_formatting:
        for rule in cf.rules:
            got.setdefault(rule.type, set()).update(cells_of(cf.sqref))
    want = {}
    for rng, kind in spec.get("cond_formats", {}).items():
        want.setdefault(kind, set()).update(expected_cells([rng], starts))
    for kind in sorted(set(got) | set(want)):
        extra, missing = got.get(kind, set()) - want.get(kind, set()), want.get(kind, set()) - got.get(kind, set())
        if extra or missing:
            fails.append("conditional format %s: extra %s, missing %s" % (
                kind, sorted(extra)[:5], sorted(missing)[:5]))


def check_validations(ws, spec, fails):
    starts = spec["starts"]
    got = {}
    for dv in ws.data_validations.dataValidation:
        got.setdefault(dv.type, set()).update(cells_of(dv.sqref))
    want = {}
    for rng, kind in spec.get("validations", {}).items():
        want.setdefault(kind, set()).update(expected_cells([rng], starts))
    if got != want:
        fails.append("validations %r, expected %r" % (
            {k: len(v) for k, v in got.items()}, {k: len(v) for k, v in want.items()}))
        for k in want:
            extra, missing = got.get(k, set()) - want[k], want[k] - got.get(k, set())
            if extra or missing:
                fails.append("  %s: extra %s, missing %s" % (k, sorted(extra)[:5], sorted(missing)[:5]))


def check_comments(ws, spec, fails):
    want = {moved(ref, s - 1): text for s in spec["starts"] for ref, text in spec["notes"].items()}
    got = {c.coordinate: c.comment.text for row in ws.iter_rows() for c in row if c.comment}
    for ref in sorted(set(want) | set(got)):
        if want.get(ref) != got.get(ref):
            fails.append("comment %s: %r, expected %r" % (ref, got.get(ref), want.get(ref)))


def check_pictures(ws, spec, fails):
    starts = spec["starts"]

    # A picture given as "C1:C5" spans those rows (its two-cell anchor's corners).
    def span(img):
        a = img.anchor
        to = getattr(a, "to", None)
        return (a._from.row, a._from.col) + ((to.row,) if to is not None else ())
    spans = [ref for ref in spec.get("pictures", []) if ":" in ref]
    got = sorted(span(img)[:3 if spans else 2] for img in ws._images)
    want = []
    for s in starts:
        for ref in spec.get("pictures", []):
            first, _, last = moved(ref, s - 1).partition(":")
            corner = rc(first)
            if spans:
                corner += (rc(last)[0] if last else corner[0],)
            want.append(corner)
    if got != sorted(want):
        fails.append("pictures at %s, expected %s" % (got[:8], sorted(want)[:8]))


def main():
    path, spec_path = sys.argv[1], sys.argv[2]
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    fails = []
    for sheet in spec:
        check_xlrd(path, sheet, fails)
    book = lo_book(path)
    for sheet in spec:
        before = len(fails)
        check_lo(book, sheet, fails)
        fails[before:] = ["%s: %s" % (sheet["sheet"], f) for f in fails[before:]]
    for f in fails:
        print(f)
    sys.exit(1 if fails else 0)


if __name__ == "__main__":
    main()
