#!/usr/bin/python3
"""Prints what openpyxl (.xlsx) or xlrd (.xls) reads from a workbook, one fact a line, for the
summary tests to compare. Tab-separated:

    sheets  NAME|NAME|...          in workbook order
    active  NAME
    cell    SHEET  A1  TYPE  VALUE  TYPE n number, s text, b boolean, f formula, d date
    height  SHEET  ROW  POINTS      rows with a height of their own
    titles  SHEET  ROWS             print titles ("$1:$4")
    page    SHEET  PAPER  ORIENTATION

With --libreoffice an .xls file is also converted by LibreOffice to .xlsx, and the formulas,
print titles and page settings that xlrd cannot read come from that copy (lines marked lo.).
With --computed LibreOffice also exports the first sheet as CSV, with every formula computed:

    computed  A1  TEXT
"""
import os
import subprocess
import sys
import tempfile


def scratch():
    """A temporary folder under $TALLY_TEST_TMP when it is set."""
    base = os.environ.get("TALLY_TEST_TMP") or None
    if base:
        os.makedirs(base, exist_ok=True)
    return tempfile.TemporaryDirectory(prefix="read-report.", dir=base)


def text(value):
    if isinstance(value, bool):
        return "b", str(value)
    if isinstance(value, (int, float)):
        return "n", "%.15g" % value
    if hasattr(value, "isoformat"):
        return "d", value.isoformat()
    value = str(value)
    if value.startswith("="):
        return "f", value
    return "s", value


def emit(*fields):
    print("\t".join(str(f).replace("\t", " ").replace("\n", "\\n") for f in fields))


def read_xlsx(path, prefix=""):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    if not prefix:
        emit("sheets", "|".join(wb.sheetnames))
        emit("active", wb.active.title)
    for ws in wb.worksheets:
        if not prefix:
            for row in ws.iter_rows():
                for cell in row:
                    if cell.value is None:
                        continue
                    kind, value = text(cell.value)
                    emit("cell", ws.title, cell.coordinate, kind, value)
            for index, dim in sorted(ws.row_dimensions.items()):
                if dim.height is not None:
                    emit("height", ws.title, index, "%g" % dim.height)
        else:
            for row in ws.iter_rows():
                for cell in row:
                    if isinstance(cell.value, str) and cell.value.startswith("="):
                        emit(prefix + "cell", ws.title, cell.coordinate, "f", cell.value)
        titles = ws.print_title_rows
        if titles:
            emit(prefix + "titles", ws.title, titles)
        emit(prefix + "page", ws.title, ws.page_setup.paperSize, ws.page_setup.orientation)


def read_xls(path, libreoffice):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    names = book.sheet_names()
    emit("sheets", "|".join(names))
    shown = [sh for sh in book.sheets() if sh.sheet_visible]
    for sh in shown or [sh for sh in book.sheets() if sh.sheet_selected]:
        emit("active", sh.name)
    for name in book.name_obj_list:
        if name.name == "Print_Titles" and name.result is not None:
            for ref in name.result.value or []:
                first, last = ref.coords[2], ref.coords[3]
                emit("titles", names[ref.coords[0]], "$%d:$%d" % (first + 1, last))
    for sh in book.sheets():
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                address = xlrd.formula.cellname(r, c)
                if cell.ctype == xlrd.XL_CELL_NUMBER:
                    emit("cell", sh.name, address, "n", "%.15g" % cell.value)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    emit("cell", sh.name, address, "b", str(bool(cell.value)))
                else:
                    emit("cell", sh.name, address, "s", cell.value)
        for r, info in sorted(sh.rowinfo_map.items()):
            emit("height", sh.name, r + 1, "%g" % (info.height / 20.0))
    if libreoffice:
        with scratch() as out:
            profile = "file://" + os.path.join(out, "profile")
            subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                            "--convert-to", "xlsx", "--outdir", out, path],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=300)
            converted = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".xlsx")
            read_xlsx(converted, prefix="lo.")


def read_computed(path):
    import csv
    with scratch() as out:
        profile = "file://" + os.path.join(out, "profile")
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir",
                        out, path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
        converted = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".csv")
        with open(converted, encoding="utf-8", newline="") as f:
            for r, row in enumerate(csv.reader(f), start=1):
                for c, value in enumerate(row, start=1):
                    if value != "":
                        letters = ""
                        n = c
                        while n:
                            n, rest = divmod(n - 1, 26)
                            letters = chr(ord("A") + rest) + letters
                        emit("computed", "%s%d" % (letters, r), value)


def main(argv):
    libreoffice = "--libreoffice" in argv
    paths = [a for a in argv[1:] if not a.startswith("--")]
    if len(paths) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    path = paths[0]
    if path.lower().endswith(".xlsx"):
        read_xlsx(path)
    else:
        read_xls(path, libreoffice)
    if "--computed" in argv:
        read_computed(path)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except BrokenPipeError:
        sys.exit(0)
