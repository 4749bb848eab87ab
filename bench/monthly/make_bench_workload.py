#!/usr/bin/python3
"""make_bench_workload.py N DIR PEERS_DIR -- the peers' monthly workload, for our generator.

Writes into DIR:
  att.sqlite      the peers' AttenResult data (their make_workload.make_db, same seed), plus
                  the column HoliOTName (empty) and the field catalogue TableInfo our
                  generator resolves captions with
  template.xlsx   openpyxl, the peers' block as a monthly template: title, four header fields
  template.xls    xlwt, the same          ([工號] [姓名] [部門] [月份]), column labels, the day
                                          pattern with 12 day fields, totals row, end markers
Each employee then fills 4 + 31 + 31 * 12 + 12 = 419 cells, as in the peers.
"""
import os
import sqlite3
import sys

import openpyxl
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils import get_column_letter
import xlwt

COLS = ["In", "Out", "OT In", "OT Out", "Work h", "OT h", "Late m", "Early m", "Absent",
        "Leave h", "Night h", "Meals"]
TEXT_COLS = {0, 1, 2, 3}


def catalogue(db):
    con = sqlite3.connect(db)
    con.execute("ALTER TABLE AttenResult ADD COLUMN HoliOTName TEXT")
    con.execute("CREATE TABLE TableInfo (TableName TEXT, Info TEXT, FieldName TEXT, "
                "FieldType TEXT, FieldLength INTEGER)")
    rows = [("AttenResult", "工號", "EmpID", "varchar", 15),
            ("AttenResult", "姓名", "Employee", "varchar", 20),
            ("AttenResult", "部門", "Dept", "varchar", 30)]
    for i, name in enumerate(COLS, start=1):
        rows.append(("AttenResult", name, "V%d" % i, "varchar", 8))
    con.executemany("INSERT INTO TableInfo VALUES (?,?,?,?,?)", rows)
    con.commit()
    con.close()


def cells():
    """(row, col) -> (value, style) of the block, 1-based."""
    c = {(1, 1): ("Monthly Attendance Report", "title"), (1, 14): ("結束", None)}
    for ref, text in (((2, 1), "Emp No:"), ((2, 5), "Name:"), ((3, 1), "Dept:"),
                      ((3, 5), "Month:")):
        c[ref] = (text, "label")
    for ref, text in (((2, 2), "[工號]"), ((2, 6), "[姓名]"), ((3, 2), "[部門]"),
                      ((3, 6), "[月份]")):
        c[ref] = (text, "field")
    c[(4, 1)] = ("Day", "heading")
    for j, name in enumerate(COLS):
        c[(4, 2 + j)] = (name, "heading")
        style = "text" if j in TEXT_COLS else "number"
        c[(5, 2 + j)] = ("[%s]" % name, style)
        c[(6, 2 + j)] = (None, style)
        c[(7, 2 + j)] = (None, style)
        c[(8, 2 + j)] = (None, "totals")
    c[(5, 1)] = ("行基準點", "text")
    c[(6, 1)] = (None, "text")
    c[(7, 1)] = (None, "text")
    c[(8, 1)] = (1, "totals")
    c[(9, 1)] = ("結束", None)
    return c


HEIGHTS = {1: 24, 2: 18, 3: 18, 4: 30, 5: 15, 6: 15, 7: 15, 8: 18}


def write_xlsx(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Template"
    thin = Side(style="thin", color="000000")
    box = Border(left=thin, right=thin, top=thin, bottom=thin)
    for (r, col), (value, style) in cells().items():
        cell = ws.cell(r, col)
        if value is not None:
            cell.value = value
        if style == "title":
            cell.font = Font(name="Arial", size=14, bold=True, color="1F3864")
            cell.alignment = Alignment(horizontal="center")
        elif style == "label":
            cell.font = Font(name="Arial", size=10, bold=True)
        elif style == "field":
            cell.border = Border(bottom=thin)
        elif style == "heading":
            cell.font = Font(name="Arial", size=10, bold=True)
            cell.fill = PatternFill("solid", fgColor="D9D9D9")
            cell.border = box
        elif style in ("text", "number", "totals"):
            cell.border = box
            cell.alignment = Alignment(horizontal="center")
            if style != "text":
                cell.number_format = "0.00"
            if style == "totals":
                cell.fill = PatternFill("solid", fgColor="FFF2CC")
    ws.merge_cells("A1:M1")
    ws.column_dimensions["A"].width = 12
    for col in range(2, 14):
        ws.column_dimensions[get_column_letter(col)].width = 8.5
    for r, h in HEIGHTS.items():
        ws.row_dimensions[r].height = h
    wb.save(path)


def write_xls(path):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Template")
    styles = {}
    for name in ("title", "label", "field", "heading", "text", "number", "totals", None):
        font = xlwt.Font()
        font.name = "Arial"
        borders = xlwt.Borders()
        if name in ("heading", "text", "number", "totals"):
            borders.left = borders.right = borders.top = borders.bottom = xlwt.Borders.THIN
        if name == "field":
            borders.bottom = xlwt.Borders.THIN
        font.bold = name in ("title", "label", "heading")
        style = xlwt.XFStyle()
        style.font, style.borders = font, borders
        if name in ("number", "totals"):
            style.num_format_str = "0.00"
        styles[name] = style
    for (r, col), (value, style) in sorted(cells().items()):
        if r == 1 and 1 < col < 14:
            continue
        ws.write(r - 1, col - 1, value if value is not None else "", styles[style])
    ws.merge(0, 0, 0, 12, styles["title"])
    ws.col(0).width = 12 * 256
    for col in range(1, 13):
        ws.col(col).width = int(8.5 * 256)
    for r, h in HEIGHTS.items():
        ws.row(r - 1).height_mismatch = True
        ws.row(r - 1).height = h * 20
    wb.save(path)


def main():
    n, out, peers = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    os.makedirs(out, exist_ok=True)
    sys.path.insert(0, peers)
    import make_workload
    db = os.path.join(out, "att.sqlite")
    make_workload.make_db(db, n)
    catalogue(db)
    write_xlsx(os.path.join(out, "template.xlsx"))
    write_xls(os.path.join(out, "template.xls"))
    print("workload: N=%d in %s" % (n, out))


if __name__ == "__main__":
    main()
