#!/usr/bin/python3
"""make_bench_workload.py N DIR: the summary benchmark's workload in DIR.

    DIR/sum.sqlite      TableInfo and SumBench: N rows for 2024-03, employee numbers, names,
                        departments and 17 numbers each
    DIR/template.xlsx   a summary template (openpyxl) with 20 field columns B..U, a title cell,
    DIR/template.xls    headings, a base row, totals {E}..{U} (the .xls one written by xlwt)
"""
import os
import random
import sqlite3
import sys

import openpyxl
from openpyxl.styles import Border, Font, PatternFill, Side
import xlwt

NUMBERS = 17


def database(n, path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE TableInfo (TableName, Info, FieldName, FieldType, FieldLength)")
    rows = [("SumBench", "工號", "EmpID", "varchar", 15), ("SumBench", "姓名", "Employee", "varchar", 20),
            ("SumBench", "部門", "Dept", "varchar", 30)]
    rows += [("SumBench", "欄位%02d" % i, "F%02d" % i, "float", 8) for i in range(1, NUMBERS + 1)]
    db.executemany("INSERT INTO TableInfo VALUES (?, ?, ?, ?, ?)", rows)
    columns = ", ".join("F%02d REAL" % i for i in range(1, NUMBERS + 1))
    db.execute("CREATE TABLE SumBench (EmpID TEXT PRIMARY KEY, Employee TEXT, Dept TEXT, "
               "Yea TEXT, Mon TEXT, %s)" % columns)
    rng = random.Random(n)
    data = []
    for i in range(n):
        values = [round(rng.uniform(0, 300), 2) if rng.random() > 0.1 else 0 for _ in range(NUMBERS)]
        data.append(["E%06d" % (i + 1), "員工%d" % (i + 1), "部門%d" % (i % 40), "2024", "03"] + values)
    marks = ", ".join("?" * (5 + NUMBERS))
    db.executemany("INSERT INTO SumBench VALUES (%s)" % marks, data)
    db.commit()
    db.close()


def cells():
    fields = ["[工號]", "[姓名]", "[部門]"] + ["[欄位%02d]" % i for i in range(1, NUMBERS + 1)]
    out = {(1, 2): "[標題]", (1, 2 + len(fields)): "結束", (2, 1): "單位：元", (3, 1): "序號",
           (4, 1): "行基準點", (5, 1): "合計", (6, 2): "製表：", (7, 1): "結束"}
    for c, field in enumerate(fields, start=2):
        out[(3, c)] = field[1:-1]
        out[(4, c)] = field
        if c >= 5:
            out[(5, c)] = "{%s}" % openpyxl.utils.get_column_letter(c)
    return out


def template_xlsx(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "匯總"
    thin = Side(style="thin")
    box = Border(left=thin, right=thin, top=thin, bottom=thin)
    for (r, c), value in cells().items():
        cell = ws.cell(row=r, column=c, value=value)
        if 3 <= r <= 5 and c <= 21:
            cell.border = box
        if r == 3:
            cell.font = Font(bold=True)
            cell.fill = PatternFill("solid", fgColor="D9D9D9")
    ws.print_title_rows = "1:3"
    ws.page_setup.orientation = "landscape"
    wb.save(path)


def template_xls(path):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("匯總")
    boxed = xlwt.easyxf("borders: left thin, right thin, top thin, bottom thin")
    heading = xlwt.easyxf("font: bold on; borders: left thin, right thin, top thin, bottom thin")
    for (r, c), value in cells().items():
        style = heading if r == 3 else boxed if 3 <= r <= 5 and c <= 21 else xlwt.XFStyle()
        ws.write(r - 1, c - 1, value, style)
    wb.save(path)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    n, folder = int(argv[1]), argv[2]
    os.makedirs(folder, exist_ok=True)
    database(n, os.path.join(folder, "sum.sqlite"))
    template_xlsx(os.path.join(folder, "template.xlsx"))
    template_xls(os.path.join(folder, "template.xls"))
    print(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
