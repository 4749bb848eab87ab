#!/usr/bin/python3
"""`tallyhost sheet dump` and `sheet copy` against readers nobody here wrote.

  sheet_tool_test.py TALLYHOST XLSX_FIXTURES XLS_FIXTURES WORK_DIR [MORE.xlsx ...]

dump: the JSON must parse and agree with openpyxl (.xlsx) or xlrd (.xls) on sheet order,
the active sheet, cell values and formulas, merged areas, row heights, column widths, print
area, print titles, page breaks, paper and orientation.
copy: the copy keeps its format and reads the same as the original (xlsx_compare.py,
compare_xlrd.py --styles). Unreadable files end with exit 1, a message naming the file and
no output file; --help answers with exit 0.
"""

import json
import os
import shutil
import subprocess
import sys
import warnings

warnings.simplefilter("ignore")
import openpyxl  # noqa: E402
from openpyxl.utils import column_index_from_string, get_column_letter  # noqa: E402
import xlrd  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "xls"))
import compare_xlrd  # noqa: E402
import xlsx_compare  # noqa: E402


def near(a, b):
    return a is not None and b is not None and abs(float(a) - float(b)) < 0.01


def column_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n


def column_letters(n):
    s = ""
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def dump(tool, path):
    run = subprocess.run([tool, "sheet", "dump", path], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        raise RuntimeError("dump %s: exit %d: %s" % (path, run.returncode, run.stderr))
    d = json.loads(run.stdout)
    # The dump gives a run of columns of one width as "B:G"; the checks look up each column.
    for s in d["sheets"]:
        widths = {}
        for key, width in s["columnWidths"].items():
            first, _, last = key.partition(":")
            for n in range(column_number(first), column_number(last or first) + 1):
                widths[column_letters(n)] = width
        s["columnWidths"] = widths
    return d


def cells_of(sheet):
    return {c["address"]: c for c in sheet["cells"]}


def check_xlsx_dump(d, path, fails):
    wb = openpyxl.load_workbook(path)
    if d["format"] != "xlsx":
        fails.append("format %r" % d["format"])
    if [s["name"] for s in d["sheets"]] != wb.sheetnames or d["activeSheet"] != wb.active.title:
        fails.append("sheets %r active %r" % ([s["name"] for s in d["sheets"]], d["activeSheet"]))
    for s, ws in zip(d["sheets"], wb.worksheets):
        cells = cells_of(s)
        for row in ws.iter_rows():
            for c in row:
                if c.value is None:
                    continue
                got = cells.get(c.coordinate)
                v = xlsx_compare.value_of(c.value)
                if got is None:
                    fails.append("%s!%s missing" % (ws.title, c.coordinate))
                elif isinstance(v, str) and v.startswith("="):
                    if got.get("formula", "").upper() != v.upper():
                        fails.append("%s!%s formula %r, openpyxl %r" % (ws.title, c.coordinate, got.get("formula"), v))
                elif isinstance(v, (int, float)) and not isinstance(v, bool):
                    if not near(got["value"], v):
                        fails.append("%s!%s value %r, openpyxl %r" % (ws.title, c.coordinate, got["value"], v))
                elif isinstance(v, str) and got["value"] != v:
                    fails.append("%s!%s value %r, openpyxl %r" % (ws.title, c.coordinate, got["value"], v))
        if sorted(s["merged"]) != sorted(str(m) for m in ws.merged_cells.ranges):
            fails.append("%s merged %r" % (ws.title, s["merged"]))
        for r, dim in ws.row_dimensions.items():
            if dim.height is None or near(dim.height, s["defaultRowHeight"]):
                continue
            if not near(s["rowHeights"].get(str(r)), dim.height):
                fails.append("%s row %d height %r, openpyxl %r" % (ws.title, r, s["rowHeights"].get(str(r)), dim.height))
        # The dump gives a run of equal columns as one key ("B:G").
        widths = {}
        for key, width in s["columnWidths"].items():
            first, _, last = key.partition(":")
            for c in range(column_index_from_string(first), column_index_from_string(last or first) + 1):
                widths[get_column_letter(c)] = width
        for col, dim in ws.column_dimensions.items():
            if dim.customWidth and not near(widths.get(col), dim.width):
                fails.append("%s column %s width %r, openpyxl %r" % (ws.title, col, widths.get(col), dim.width))
        area = ws.print_area
        area = ",".join(p.split("!")[-1] for p in (area if isinstance(area, list) else [area])) if area else ""
        if s["printArea"] != area:
            fails.append("%s print area %r, openpyxl %r" % (ws.title, s["printArea"], area))
        if s["printTitleRows"].replace("$", "") != (ws.print_title_rows or "").replace("$", ""):
            fails.append("%s print titles %r, openpyxl %r" % (ws.title, s["printTitleRows"], ws.print_title_rows))
        if s["hPageBreaks"] != [b.id + 1 for b in ws.row_breaks.brk]:
            fails.append("%s breaks %r, openpyxl %r" % (ws.title, s["hPageBreaks"], [b.id + 1 for b in ws.row_breaks.brk]))
        ps = s["pageSetup"]
        if ps["paperSize"] != int(ws.page_setup.paperSize or 1) or \
                ps["orientation"] != (ws.page_setup.orientation or "portrait"):
            fails.append("%s page setup %r" % (ws.title, ps))


def check_xls_dump(d, path, fails):
    book = xlrd.open_workbook(path, formatting_info=True)
    if d["format"] != "xls":
        fails.append("format %r" % d["format"])
    if [s["name"] for s in d["sheets"]] != book.sheet_names():
        fails.append("sheets %r" % [s["name"] for s in d["sheets"]])
    for s, ws in zip(d["sheets"], book.sheets()):
        cells = cells_of(s)
        for r in range(ws.nrows):
            for c in range(ws.ncols):
                cell = ws.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                name = xlrd.cellname(r, c)
                got = cells.get(name)
                if got is None:
                    fails.append("%s!%s missing" % (ws.name, name))
                elif cell.ctype == xlrd.XL_CELL_TEXT and got["value"] != cell.value:
                    fails.append("%s!%s value %r, xlrd %r" % (ws.name, name, got["value"], cell.value))
                elif cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE) and not near(got["value"], cell.value):
                    fails.append("%s!%s value %r, xlrd %r" % (ws.name, name, got["value"], cell.value))
                if got is not None and got.get("style") != ws.cell_xf_index(r, c):
                    fails.append("%s!%s style %r, xlrd XF %r" % (ws.name, name, got.get("style"), ws.cell_xf_index(r, c)))
        merged = sorted("%s:%s" % (xlrd.cellname(r1, c1), xlrd.cellname(r2 - 1, c2 - 1))
                        for r1, r2, c1, c2 in ws.merged_cells)
        if sorted(s["merged"]) != merged:
            fails.append("%s merged %r, xlrd %r" % (ws.name, s["merged"], merged))
        for r, info in ws.rowinfo_map.items():
            if info.height_mismatch and not near(s["rowHeights"].get(str(r + 1)), info.height / 20):
                fails.append("%s row %d height %r, xlrd %r" % (ws.name, r + 1, s["rowHeights"].get(str(r + 1)), info.height / 20))
        # Columns set apart from the rest: their width must be in the dump.
        widths = [info.width for info in ws.colinfo_map.values()]
        usual = max(set(widths), key=widths.count) if widths else None
        for c, info in ws.colinfo_map.items():
            col = xlrd.colname(c)
            got = s["columnWidths"].get(col)
            if (info.width != usual or got is not None) and \
                    (got is None or abs(got * 256 - info.width) > 3):
                fails.append("%s column %s width %r, xlrd %r/256" % (ws.name, col, got, info.width))
        if s["hPageBreaks"] != [b[0] + 1 for b in ws.horizontal_page_breaks]:
            fails.append("%s breaks %r, xlrd %r" % (ws.name, s["hPageBreaks"], ws.horizontal_page_breaks))


def main(argv):
    tool, xlsx_dir, xls_dir, work = argv[:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    fails = []
    books = [os.path.join(xlsx_dir, f) for f in ("template.xlsx", "template_lo.xlsx")] + \
        [os.path.join(xls_dir, f) for f in sorted(os.listdir(xls_dir)) if f.endswith(".xls")] + \
        argv[4:]  # further workbooks (templates with pictures, notes, links and rules)
    for path in books:
        name = os.path.basename(path)
        problems = []
        try:
            d = dump(tool, path)
            (check_xls_dump if name.endswith(".xls") else check_xlsx_dump)(d, path, problems)
            copy = os.path.join(work, "copy_" + name)
            run = subprocess.run([tool, "sheet", "copy", path, copy], capture_output=True, text=True, timeout=120)
            if run.returncode != 0:
                problems.append("copy: exit %d: %s" % (run.returncode, run.stderr))
            elif name.endswith(".xls"):
                problems += ["copy: " + p for p in compare_xlrd.compare(path, copy, True)]
            else:
                diffs = []
                xlsx_compare.diff(xlsx_compare.describe(path, False), xlsx_compare.describe(copy, False), "book", diffs)
                problems += ["copy: " + p for p in diffs]
            if os.path.exists(copy) and dump(tool, copy)["format"] != d["format"]:
                problems.append("copy changed the format")
        except Exception as e:  # noqa: BLE001
            problems.append("%s: %s" % (type(e).__name__, e))
        fails += ["%s: %s" % (name, p) for p in problems]

    bad = [os.path.join(xlsx_dir, "not_a_workbook.xlsx"), os.path.join(xlsx_dir, "truncated.xlsx"),
           os.path.join(work, "missing.xls")]
    for path in bad:
        for args in (["dump", path], ["copy", path, os.path.join(work, "out.xlsx")]):
            run = subprocess.run([tool, "sheet"] + args, capture_output=True, text=True, timeout=120)
            if run.returncode != 1 or path not in run.stderr:
                fails.append("%s %s: exit %d, %r" % (args[0], os.path.basename(path), run.returncode, run.stderr))
            if os.path.exists(os.path.join(work, "out.xlsx")):
                fails.append("copy of %s left a file" % os.path.basename(path))
    for args in (["--help"], ["dump", "--help"], ["copy", "--help"]):
        run = subprocess.run([tool, "sheet"] + args, capture_output=True, text=True, timeout=60)
        if run.returncode != 0 or "sheet dump FILE" not in run.stdout:
            fails.append("sheet %s: exit %d" % (" ".join(args), run.returncode))
    for f in fails:
        print("FAIL " + f)
    print("%d workbooks dumped and copied, %d problems" % (len(books), len(fails)))
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
