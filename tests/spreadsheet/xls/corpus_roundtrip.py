#!/usr/bin/python3
"""Open-and-save round trip of every .xls in a folder of files nobody here made.

  corpus_roundtrip.py XLS_COPY CORPUS_DIR OUT_DIR

Each file goes through XLS_COPY (read with our codec, written back) under a time limit.
Accepted files must give a file that xlrd reads with the same cell values, styles, widths,
heights, merges, notes and links, and LibreOffice with the same cell values, as the original
(where they read the original at all); refused files must be refused with a
message. A crash, a hang or a difference fails. Prints the counts; exits 77 when the corpus
is missing."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import xml.etree.ElementTree as ET
import zipfile
import xlrd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_xlrd  # noqa: E402


# Differences we know of and leave, with the reason.
KNOWN = {}


def xlrd_ok(path):
    try:
        xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
        return True
    except Exception:
        return False


def convert(folder, out, names):
    # A profile of this run's own: a LibreOffice already running on a shared profile would
    # take the request over and drop it.
    profile = tempfile.mkdtemp(prefix="lo-prof-xls-corpus.")
    try:
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + profile,
                        "--convert-to", "xlsx", "--outdir", out]
                       + [os.path.join(folder, n) for n in names],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1800)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def lo_values(folder, names):
    """Converts the files to .xlsx in one LibreOffice run; returns name -> {sheet: cells}.
    A file whose conversion does not load is converted again on its own."""
    out = os.path.join(folder, "lo")
    os.makedirs(out, exist_ok=True)
    convert(folder, out, names)
    result = {}
    for n in names:
        result[n] = load(os.path.join(out, os.path.splitext(n)[0] + ".xlsx"))
        if result[n] is None:
            convert(folder, out, [n])
            result[n] = load(os.path.join(out, os.path.splitext(n)[0] + ".xlsx"))
    return result


VOLATILE = re.compile(r"\b(NOW|TODAY|RAND|RANDBETWEEN|OFFSET|INDIRECT|INFO|CELL)\(", re.I)
NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
RNS = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"


def load(x):
    """Cell values of every sheet of an .xlsx, read straight from its XML: LibreOffice now
    and then writes a style sheet openpyxl refuses, and only the values matter here."""
    if not os.path.exists(x):
        return None
    try:
        z = zipfile.ZipFile(x)
        strings = []
        if "xl/sharedStrings.xml" in z.namelist():
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).iter(NS + "si"):
                strings.append("".join(t.text or "" for t in si.iter(NS + "t")))
        rels = {r.get("Id"): r.get("Target") for r in
                ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}
        sheets = {}
        for sh in ET.fromstring(z.read("xl/workbook.xml")).iter(NS + "sheet"):
            target = rels[sh.get(RNS + "id")]
            path = target.lstrip("/") if target.startswith("/") else "xl/" + target
            cells = {}
            for c in ET.fromstring(z.read(path)).iter(NS + "c"):
                f = c.find(NS + "f")
                if f is not None and f.text and VOLATILE.search(f.text):
                    continue  # NOW(), RAND(): a new value on every load
                v = c.find(NS + "v")
                t = c.get("t", "n")
                if t == "inlineStr":
                    value = "".join(e.text or "" for e in c.iter(NS + "t"))
                elif v is None or v.text is None:
                    continue
                elif t == "s":
                    value = strings[int(v.text)]
                elif t in ("n", ""):
                    value = round(float(v.text), 6)
                elif t == "b":
                    value = v.text == "1"
                else:
                    value = v.text
                if value != "":
                    cells[c.get("r")] = value
            sheets[sh.get("name")] = cells
        return sheets
    except Exception:
        return None


def main():
    tool, corpus, out = sys.argv[1], sys.argv[2], sys.argv[3]
    if not os.path.isdir(corpus):
        print("corpus %s missing: skipped" % corpus)
        sys.exit(77)
    os.makedirs(out, exist_ok=True)
    files = sorted(f for f in os.listdir(corpus) if f.lower().endswith(".xls"))
    counts = {"accepted": 0, "refused": 0, "failed": 0}
    problems = []
    accepted = []
    for f in files:
        src = os.path.join(corpus, f)
        shutil.copy(src, os.path.join(out, "orig_" + f))
        dst = os.path.join(out, "ours_" + f)
        try:
            p = subprocess.run([tool, src, dst], capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            problems.append("%s: hang" % f)
            counts["failed"] += 1
            continue
        if p.returncode == 0:
            counts["accepted"] += 1
            accepted.append(f)
        elif p.returncode == 2 and p.stderr.startswith("refused: ") and len(p.stderr) > 20:
            counts["refused"] += 1
            print("refused %s: %s" % (f, p.stderr.strip().split(": ", 2)[-1]))
        else:
            counts["failed"] += 1
            problems.append("%s: exit %d %s" % (f, p.returncode, p.stderr.strip()[:300]))

    xlrd_compared = 0
    for f in accepted:
        orig, ours = os.path.join(out, "orig_" + f), os.path.join(out, "ours_" + f)
        if not xlrd_ok(ours):
            problems.append("%s: xlrd cannot read our file" % f)
            continue
        if xlrd_ok(orig):
            # Styles, widths, heights, merges, notes and links where xlrd reads the formatting
            # of the original; values alone where it does not.
            try:
                diffs = compare_xlrd.compare(orig, ours, True)
            except Exception:
                diffs = compare_xlrd.compare(orig, ours, False)
            xlrd_compared += 1
            if diffs:
                problems.append("%s: xlrd sees %d differences, first %s" % (f, len(diffs), diffs[0]))

    names = ["orig_" + f for f in accepted] + ["ours_" + f for f in accepted]
    values = lo_values(out, names)
    lo_compared = 0
    for f in accepted:
        a, b = values.get("orig_" + f), values.get("ours_" + f)
        if f in KNOWN:
            print("known difference %s: %s" % (f, KNOWN[f]))
            continue
        if b is None:
            problems.append("%s: LibreOffice cannot read our file" % f)
            continue
        if a is None:
            continue
        lo_compared += 1
        if list(a) != list(b):
            problems.append("%s: LibreOffice sheets %r != %r" % (f, list(a), list(b)))
            continue
        for sheet in a:
            if a[sheet] != b[sheet]:
                keys = sorted(set(a[sheet]) | set(b[sheet]))
                bad = [k for k in keys if a[sheet].get(k) != b[sheet].get(k)]
                problems.append("%s: LibreOffice %s: %d cells differ, first %s: %r != %r" % (
                    f, sheet, len(bad), bad[0], a[sheet].get(bad[0]), b[sheet].get(bad[0])))
                break

    print("files %d: accepted %d, refused with a message %d, failed %d" % (
        len(files), counts["accepted"], counts["refused"], counts["failed"]))
    print("values compared with xlrd: %d files, with LibreOffice: %d files" % (xlrd_compared, lo_compared))
    for p in problems:
        print("PROBLEM " + p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
