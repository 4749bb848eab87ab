"""What a report sheet carries besides cells, read by openpyxl, compared with what it must
carry: pictures, notes, links, list and decimal validations, cell and formula rules.

Used by the monthly and summary checkers (tests/*/check_kept_items.py). Each kind is a set:
a cell missing from the sheet or a stray one elsewhere is a problem.
"""
import os
import re
import subprocess

from openpyxl.utils import get_column_letter, range_boundaries

KINDS = ("pictures", "notes", "links", "list", "decimal", "cell_is", "expression")


def cells_of(sqref):
    out = set()
    for piece in str(sqref).split():
        c1, r1, c2, r2 = range_boundaries(piece)
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                out.add("%s%d" % (get_column_letter(c), r))
    return out


def column(letter, first, count):
    return {"%s%d" % (letter, r) for r in range(first, first + count)}


def empty():
    return {k: set() for k in KINDS}


def found(ws, expression, problems):
    """expression(top_row) is the formula the formula rule must hold for its top-left row."""
    got = empty()
    for img in ws._images:
        got["pictures"].add("%s%d" % (get_column_letter(img.anchor._from.col + 1),
                                      img.anchor._from.row + 1))
    for row in ws.iter_rows():
        for cell in row:
            if cell.comment:
                got["notes"].add((cell.coordinate, cell.comment.text.strip()))
            if cell.hyperlink:
                link = cell.hyperlink
                got["links"].add((cell.coordinate, link.target or ("#" + (link.location or ""))))
    for dv in ws.data_validations.dataValidation:
        if dv.type in ("list", "decimal"):
            got[dv.type] |= cells_of(dv.sqref)
        else:
            problems.append("%s: a %s validation on %s" % (ws.title, dv.type, dv.sqref))
    for cf in ws.conditional_formatting:
        for rule in cf.rules:
            if rule.type == "cellIs":
                got["cell_is"] |= cells_of(cf.sqref)
            elif rule.type == "expression":
                got["expression"] |= cells_of(cf.sqref)
                # The relative reference counts from the rule's top-left cell.
                top = min(r.min_row for r in cf.sqref.ranges)
                if rule.formula != [expression(top)]:
                    problems.append("%s: the rule on %s says %s, expected %s" %
                                    (ws.title, cf.sqref, rule.formula, expression(top)))
            else:
                problems.append("%s: a %s rule on %s" % (ws.title, rule.type, cf.sqref))
    return got


def compare(ws, want, expression, problems):
    got = found(ws, expression, problems)
    for kind in KINDS:
        missing = sorted(want[kind] - got[kind], key=str)
        stray = sorted(got[kind] - want[kind], key=str)
        if missing:
            problems.append("%s %s missing: %s" % (ws.title, kind, missing[:6]))
        if stray:
            problems.append("%s %s stray: %s" % (ws.title, kind, stray[:6]))


def libreoffice(report, work, problems):
    """LibreOffice re-saves the report and renders it to PDF; returns its .xlsx."""
    profile = "file://" + os.path.join(work, "profile")
    for target in ("xlsx:Calc MS Excel 2007 XML", "pdf"):
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=" + profile,
                        "--convert-to", target, "--outdir", os.path.join(work, "out"), report],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
    stem = os.path.splitext(os.path.basename(report))[0]
    with open(os.path.join(work, "out", stem + ".pdf"), "rb") as f:
        if not re.search(rb"/Subtype\s*/Image", f.read()):
            problems.append("LibreOffice's rendering shows no picture")
    return os.path.join(work, "out", stem + ".xlsx")
