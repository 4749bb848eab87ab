#!/usr/bin/python3
"""Checks an .xls file against a JSON list of expectations, with software nobody here
wrote: xlrd (values, fills, fonts, merges, widths, heights) and LibreOffice, which re-saves
the file as .xlsx for openpyxl (formulas, print area and titles, page setup, breaks).

  check_xls.py FILE.xls SPEC.json

SPEC: {"xlrd": [[kind, sheet, ...], ...], "lo": [[kind, sheet, ...], ...]}
  ["sheets", null, [names...]]          sheet order (sheet ignored)
  ["value", sheet, "A1", value]         cell value (numbers compared to 1e-9)
  ["fill", sheet, "A1", "A2"]           A1 has the same fill and font as A2 (or "Other!A2")
  ["merged", sheet, "A1:F2"]            merged area present
  ["width", sheet, col, width]          column width in 1/256 characters (xlrd), col 0-based
  ["height", sheet, row, height]        row height in twips, row 0-based
  ["note", sheet, "B2", text]           cell note
  ["date", sheet, "A1"]                 the cell shows a date (xlrd)
  ["cell_xf", sheet, "A1"]              the cell's XF is a cell XF, not a style XF (xlrd)
  ["formula", sheet, "A1", "=SUM(...)"] formula text as LibreOffice writes it
  ["print_area", sheet, "$A$1:$F$40"]  (xlrd)
  ["print_titles", sheet, "$1:$3"]      (xlrd)
  ["paper", sheet, 9], ["orientation", sheet, "landscape"]
  ["row_breaks", sheet, [20, 40]]       rows a break stands below (openpyxl ids)
  ["cond_format", sheet, "C13:C23"]     a conditional format applies there
  ["cond_format", sheet, "J6:J8", "$J$6>$I6"]   ... with that first formula
  ["validation", sheet, "E13:E23"]      a data validation applies there
Exit 0 when all hold; prints every failure otherwise."""
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
import xlrd


def rc(ref):
    col = 0
    i = 0
    while ref[i].isalpha():
        col = col * 26 + ord(ref[i].upper()) - 64
        i += 1
    return int(ref[i:]) - 1, col - 1


def same(a, b):
    if isinstance(a, float) or isinstance(b, float):
        try:
            return abs(float(a) - float(b)) < 1e-9
        except (TypeError, ValueError):
            return False
    return a == b


def check_xlrd(path, items, fails):
    book = xlrd.open_workbook(path, formatting_info=True)
    for item in items:
        kind, sheet = item[0], item[1]
        if kind == "sheets":
            if book.sheet_names() != item[2]:
                fails.append("sheets %r, expected %r" % (book.sheet_names(), item[2]))
            continue
        ws = book.sheet_by_name(sheet)
        if kind == "value":
            r, c = rc(item[2])
            v = ws.cell_value(r, c) if r < ws.nrows and c < ws.ncols else ""
            if not same(v, item[3]):
                fails.append("%s!%s = %r, expected %r" % (sheet, item[2], v, item[3]))
        elif kind == "fill":
            def look(ref):
                sheet_of = ws
                if "!" in ref:  # a cell of another sheet
                    name, ref = ref.split("!")
                    sheet_of = book.sheet_by_name(name)
                r, c = rc(ref)
                xf = book.xf_list[sheet_of.cell_xf_index(r, c)]
                font = book.font_list[xf.font_index]
                return (xf.background.fill_pattern, xf.background.pattern_colour_index,
                        font.bold, font.colour_index, font.name)
            if look(item[2]) != look(item[3]):
                fails.append("%s!%s look %r, expected that of %s %r" % (
                    sheet, item[2], look(item[2]), item[3], look(item[3])))
        elif kind == "merged":
            r1, c1 = rc(item[2].split(":")[0])
            r2, c2 = rc(item[2].split(":")[1])
            if (r1, r2 + 1, c1, c2 + 1) not in ws.merged_cells:
                fails.append("%s: %s not merged (%r)" % (sheet, item[2], ws.merged_cells))
        elif kind == "width":
            w = ws.colinfo_map[item[2]].width if item[2] in ws.colinfo_map else None
            if w != item[3]:
                fails.append("%s: column %d width %r, expected %r" % (sheet, item[2], w, item[3]))
        elif kind == "height":
            h = ws.rowinfo_map[item[2]].height if item[2] in ws.rowinfo_map else None
            if h != item[3]:
                fails.append("%s: row %d height %r, expected %r" % (sheet, item[2], h, item[3]))
        elif kind == "date":
            r, c = rc(item[2])
            if ws.cell_type(r, c) != xlrd.XL_CELL_DATE:
                fails.append("%s!%s is %r, not a date" % (sheet, item[2], ws.cell(r, c)))
        elif kind == "cell_xf":
            r, c = rc(item[2])
            if book.xf_list[ws.cell_xf_index(r, c)].is_style:
                fails.append("%s!%s uses style XF %d" % (sheet, item[2], ws.cell_xf_index(r, c)))
        elif kind == "note":
            r, c = rc(item[2])
            note = ws.cell_note_map.get((r, c))
            if note is None or note.text != item[3]:
                fails.append("%s!%s note %r, expected %r" % (
                    sheet, item[2], note.text if note else None, item[3]))
        elif kind in ("print_area", "print_titles"):
            v = print_name(book, book.sheet_names().index(sheet),
                           "Print_Area" if kind == "print_area" else "Print_Titles")
            if v != item[2]:
                fails.append("%s %s %r, expected %r" % (sheet, kind, v, item[2]))
        else:
            fails.append("unknown xlrd check %r" % (item,))


def print_name(book, index, builtin):
    """A sheet's print area or titles as xlrd evaluates the defined name."""
    for n in book.name_obj_list:
        if n.name != builtin or n.scope != index or not n.result:
            continue
        parts = []
        for ref in n.result.value:
            r1, r2, c1, c2 = ref.coords[2], ref.coords[3], ref.coords[4], ref.coords[5]
            if c1 == 0 and c2 >= 256:
                parts.append("$%d:$%d" % (r1 + 1, r2))
            elif r1 == 0 and r2 >= 65536:
                parts.append("$%s:$%s" % (xlrd.colname(c1), xlrd.colname(c2 - 1)))
            else:
                parts.append("$%s$%d:$%s$%d" % (xlrd.colname(c1), r1 + 1, xlrd.colname(c2 - 1), r2))
        return ",".join(parts)
    return None


def check_lo(path, items, fails):
    tmp = tempfile.mkdtemp()
    try:
        src = os.path.join(tmp, "in.xls")
        shutil.copy(path, src)
        # One LibreOffice at a time on this profile: tests run in parallel.
        with open("/tmp/lo-prof-xls-check.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            subprocess.run(["soffice", "--headless",
                            "-env:UserInstallation=file:///tmp/lo-prof-xls-check",
                            "--convert-to", "xlsx", "--outdir", tmp, src], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        wb = openpyxl.load_workbook(os.path.join(tmp, "in.xlsx"))
    finally:
        shutil.rmtree(tmp)
    for item in items:
        kind, sheet = item[0], item[1]
        if kind == "sheets":
            if wb.sheetnames != item[2]:
                fails.append("LibreOffice sheets %r, expected %r" % (wb.sheetnames, item[2]))
            continue
        ws = wb[sheet]
        if kind == "note":
            c = ws[item[2]].comment
            if c is None or item[3] not in c.text:
                fails.append("LibreOffice %s!%s note %r, expected %r" % (
                    sheet, item[2], c.text if c else None, item[3]))
        elif kind in ("formula", "value"):
            v = ws[item[2]].value
            if not same(v, item[3]):
                fails.append("LibreOffice %s!%s = %r, expected %r" % (sheet, item[2], v, item[3]))
        elif kind == "print_area":
            v = ws.print_area
            if isinstance(v, (list, tuple)):
                v = ",".join(v)
            v = ",".join(p.split("!")[-1] for p in v.split(",")) if v else v
            if v != item[2]:
                fails.append("LibreOffice %s print area %r, expected %r" % (sheet, v, item[2]))
        elif kind == "print_titles":
            v = ws.print_title_rows
            if v != item[2]:
                fails.append("LibreOffice %s print titles %r, expected %r" % (sheet, v, item[2]))
        elif kind == "cond_format":
            rules = {str(cf.sqref): [f for r in cf.rules for f in (r.formula or [])]
                     for cf in ws.conditional_formatting}
            if item[2] not in rules:
                fails.append("LibreOffice %s conditional formats on %r, expected %r" % (
                    sheet, sorted(rules), item[2]))
            elif len(item) > 3 and rules[item[2]][:1] != [item[3]]:
                fails.append("LibreOffice %s conditional format on %s: %r, expected %r" % (
                    sheet, item[2], rules[item[2]], item[3]))
        elif kind == "validation":
            ranges = sorted(str(dv.sqref) for dv in ws.data_validations.dataValidation)
            if item[2] not in ranges:
                fails.append("LibreOffice %s validations on %r, expected %r" % (sheet, ranges, item[2]))
        elif kind == "paper":
            if str(ws.page_setup.paperSize) != str(item[2]):
                fails.append("LibreOffice %s paper %r" % (sheet, ws.page_setup.paperSize))
        elif kind == "orientation":
            if ws.page_setup.orientation != item[2]:
                fails.append("LibreOffice %s orientation %r" % (sheet, ws.page_setup.orientation))
        elif kind == "row_breaks":
            v = sorted(b.id for b in ws.row_breaks.brk)
            if v != item[2]:
                fails.append("LibreOffice %s row breaks %r, expected %r" % (sheet, v, item[2]))
        else:
            fails.append("unknown LibreOffice check %r" % (item,))


def main():
    path, spec_path = sys.argv[1], sys.argv[2]
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    fails = []
    if spec.get("xlrd"):
        check_xlrd(path, spec["xlrd"], fails)
    if spec.get("lo"):
        check_lo(path, spec["lo"], fails)
    for f in fails:
        print(f)
    sys.exit(1 if fails else 0)


if __name__ == "__main__":
    main()
