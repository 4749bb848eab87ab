#!/usr/bin/python3
"""check_monthly_report.py REPORT DATABASE BEGIN END EMPID...

Checks a monthly report made from samples/templates/考勤月報表.* against the attendance rows of
the sample database, reading the report with openpyxl (.xlsx) or xlrd (.xls; its formulas,
print area and page setup through a LibreOffice conversion to .xlsx). Expectations are derived
here from the database and the template's layout, not from the generator. Exit 1 with every
difference listed.
"""
import datetime
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

BLOCK = 36            # 3 header rows, 31 day rows, totals row, footer row
FIRST_DAY_ROW = 4
COLUMNS = {2: "OnDuty1", 3: "OffDuty1", 4: "OnDuty2", 5: "OffDuty2", 6: "OnDuty3", 7: "OffDuty3",
           8: "WorkHours", 9: "OTHours", 10: "LateMins", 11: "AttDays", 13: "LeaveHours"}
TOTAL_FROM = 7
SATURDAY_FILL, SUNDAY_FILL = "DDEBF7", "FCE4D6"
problems = []


def fail(text):
    problems.append(text)


def letter(c):
    return chr(ord("A") + c - 1)


def is_number_text(v):
    try:
        float(v)
        return True
    except ValueError:
        return False


def shows_empty(v):
    if v is None:
        return True
    if isinstance(v, (int, float)):
        return v == 0
    s = str(v).strip()
    if is_number_text(s):
        return float(s) == 0
    return s in ("00:00", "0:00", "00:00:00", "0:00:00")


def load_rows(db, begin, end, emp):
    con = sqlite3.connect(db)
    con.row_factory = sqlite3.Row
    rows = con.execute(
        "select * from AttenResult where EmpID = ? and WkDate between ? and ? order by WkDate",
        (emp, begin, end)).fetchall()
    rest = {r["WorkDate"]: r["RestDate"] for r in con.execute(
        "select WorkDate, RestDate from Ex_Rest where EmpID = ?", (emp,))}
    con.close()
    return rows, rest


def month_day(iso):
    d = datetime.date.fromisoformat(iso[:10])
    return "%d月%d日" % (d.month, d.day)


class Xlsx:
    def __init__(self, path):
        import openpyxl
        self.wb = openpyxl.load_workbook(path)
        self.names = self.wb.sheetnames
        self.ws = self.wb[self.names[0]]

    def value(self, r, c):
        return self.ws.cell(r, c).value

    def fill(self, r, c):
        f = self.ws.cell(r, c).fill
        if f is None or f.fill_type != "solid":
            return None
        return f.fgColor.rgb[-6:].upper() if isinstance(f.fgColor.rgb, str) else None

    def formula(self, r, c):
        v = self.ws.cell(r, c).value
        return v if isinstance(v, str) and v.startswith("=") else None

    def height(self, r):
        return self.ws.row_dimensions[r].height

    def merges(self):
        return {str(m) for m in self.ws.merged_cells.ranges}

    def breaks(self):
        return sorted(b.id for b in self.ws.row_breaks.brk)

    def print_area(self):
        return self.ws.print_area

    def page(self):
        return self.ws.page_setup.orientation, int(self.ws.page_setup.paperSize or 0)


class Xls:
    def __init__(self, path):
        import xlrd
        self.wb = xlrd.open_workbook(path, formatting_info=True)
        self.names = self.wb.sheet_names()
        self.ws = self.wb.sheet_by_index(0)

    def value(self, r, c):
        if r - 1 >= self.ws.nrows or c - 1 >= self.ws.ncols:
            return None
        cell = self.ws.cell(r - 1, c - 1)
        return None if cell.value == "" else cell.value

    def fill(self, r, c):
        if r - 1 >= self.ws.nrows or c - 1 >= self.ws.ncols:
            return None
        xf = self.wb.xf_list[self.ws.cell_xf_index(r - 1, c - 1)]
        if xf.background.fill_pattern != 1:
            return None
        rgb = self.wb.colour_map.get(xf.background.pattern_colour_index)
        return None if rgb is None else "%02X%02X%02X" % rgb

    def height(self, r):
        info = self.ws.rowinfo_map.get(r - 1)
        return None if info is None else info.height / 20.0

    def merges(self):
        out = set()
        for r1, r2, c1, c2 in self.ws.merged_cells:
            out.add("%s%d:%s%d" % (letter(c1 + 1), r1 + 1, letter(c2), r2))
        return out

    def breaks(self):
        return sorted(b[0] for b in self.ws.horizontal_page_breaks)


def converted_xlsx(path, folder):
    """LibreOffice's reading of the .xls, saved as .xlsx, for formulas and print settings."""
    profile = tempfile.mkdtemp(prefix="lo_profile_", dir=folder)
    subprocess.run(["soffice", "--headless", "--norestore",
                    "-env:UserInstallation=file://" + profile, "--convert-to", "xlsx",
                    "--outdir", folder, path], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=240)
    shutil.rmtree(profile, ignore_errors=True)
    return os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".xlsx")


def same_value(cell, expected):
    if expected is None:
        return cell is None or cell == ""
    if isinstance(expected, (int, float)) or is_number_text(str(expected)):
        try:
            return abs(float(cell) - float(expected)) < 1e-9
        except (TypeError, ValueError):
            return False
    if isinstance(cell, datetime.time):    # a time text the spreadsheet took as a time
        return cell.strftime("%H:%M") == expected
    if isinstance(cell, float) and ":" in str(expected):
        h, m = str(expected).split(":")[:2]
        return abs(cell - (int(h) * 60 + int(m)) / 1440.0) < 1e-6
    return cell == expected


def check_formula(book, r, c, expected):
    got = book.formula(r, c)
    if got is None or got.replace(" ", "").upper() != expected.upper():
        fail("%s%d: formula %r, expected %r" % (letter(c), r, got, expected))


def main():
    report, db, begin, end = sys.argv[1:5]
    emps = sys.argv[5:]
    xls = report.lower().endswith(".xls")
    book = Xls(report) if xls else Xlsx(report)
    formulas = book
    work = None
    if xls:
        work = tempfile.mkdtemp(prefix="check_monthly_")
        formulas = Xlsx(converted_xlsx(report, work))

    if book.names[:2] != ["考勤月報表", "模版"]:
        fail("sheet names %r" % book.names)
    d0 = datetime.date.fromisoformat(begin)
    days = (datetime.date.fromisoformat(end) - d0).days + 1
    remarks_seen = {"weekend": 0, "exchange": 0, "holiday": 0}

    for k, emp in enumerate(emps):
        base = BLOCK * k
        rows, rest = load_rows(db, begin, end, emp)
        if not rows:
            fail("no attendance for %s in the database" % emp)
            continue
        first = rows[0]
        for col, want in ((2, first["EmpID"]), (5, first["Employee"]), (8, first["Dept"]),
                          (11, "%d-%d" % (d0.year, d0.month))):
            if book.value(base + 2, col) != want:
                fail("block %d header %s%d: %r, expected %r" % (k, letter(col), base + 2,
                                                                 book.value(base + 2, col), want))
        for cells in ("B%d:C%d", "E%d:F%d", "H%d:I%d", "K%d:M%d"):
            if cells % (base + 2, base + 2) not in book.merges():
                fail("block %d: merge %s missing" % (k, cells % (base + 2, base + 2)))
        for r, h in ((1, 28), (2, 20), (3, 30), (FIRST_DAY_ROW, 16), (35, 18), (36, 20)):
            if book.height(base + r) is None or abs(book.height(base + r) - h) > 0.01:
                fail("block %d row %d height %r, expected %r" % (k, base + r,
                                                              book.height(base + r), h))

        by_date = {r["WkDate"][:10]: r for r in rows}
        for i in range(days):
            d = d0 + datetime.timedelta(days=i)
            r = base + FIRST_DAY_ROW + i
            label = "%d月%d日" % (d.month, d.day)
            if book.value(r, 1) != label:
                fail("%s: label %r, expected %r" % ("A%d" % r, book.value(r, 1), label))
            want_fill = {5: SATURDAY_FILL, 6: SUNDAY_FILL}.get(d.weekday())
            for c in (1, 13):
                if book.fill(r, c) != want_fill:
                    fail("%s%d (%s): fill %r, expected %r" % (letter(c), r, d, book.fill(r, c),
                                                              want_fill))
            row = by_date.get(d.isoformat())
            if row is None:
                for c in range(2, 14):
                    if book.value(r, c) not in (None, ""):
                        fail("%s%d: %r on a day without attendance" % (letter(c), r,
                                                                      book.value(r, c)))
                continue
            expected = {}
            for c, name in COLUMNS.items():
                expected[c] = None if shows_empty(row[name]) else row[name]
            total = None
            if row["AttDays"] is not None and row["OTDays"] is not None:
                total = row["AttDays"] + row["OTDays"]
            expected[12] = None if shows_empty(total) else total
            if all(expected[c] is None for c in range(2, 8)):
                remark = ""
                if d.weekday() == 5:
                    remark += "  週六"
                if d.weekday() == 6:
                    remark += "  週日"
                if remark:
                    remarks_seen["weekend"] += 1
                if d.isoformat() in rest:
                    remark += "  %s用%s補班" % (month_day(d.isoformat()), month_day(rest[d.isoformat()]))
                    remarks_seen["exchange"] += 1
                remark += "  " + (row["HoliOTName"] or "")
                if row["HoliOTName"]:
                    remarks_seen["holiday"] += 1
                expected[2] = remark
            for c, want in expected.items():
                got = book.value(r, c)
                if not same_value(got, want):
                    fail("%s%d (%s %s): %r, expected %r" % (letter(c), r, emp, d, got, want))

        first_day, last_day = base + FIRST_DAY_ROW, base + FIRST_DAY_ROW + days - 1
        totals = last_day + 1
        for c in range(TOTAL_FROM + 1, 14):
            check_formula(formulas, totals, c, "=SUM($%s%d:$%s%d)" % (letter(c), first_day,
                                                                       letter(c), last_day))
        for c in range(2, TOTAL_FROM + 1):
            if formulas.formula(totals, c):
                fail("%s%d: unexpected formula %r" % (letter(c), totals, formulas.formula(totals, c)))
        check_formula(formulas, totals + 1, 4, "=SUM(J%d:J%d)" % (first_day, last_day))
        check_formula(formulas, totals + 1, 7, "=SUM(M%d:M%d)" % (first_day, last_day))

    n = len(emps)
    # One break above every block; the one above row 1 starts the first page and has no record
    # in either format.
    want_breaks = [BLOCK * k for k in range(1, n)]
    want_breaks = want_breaks[:1026]  # all a sheet holds in either format; the later adds fail
    if book.breaks() != want_breaks:
        fail("page breaks %r, expected %r" % (book.breaks(), want_breaks))
    area = formulas.print_area() or ""
    if isinstance(area, (list, tuple)):
        area = ",".join(area)
    if not area.replace("'", "").endswith("$A$1:$M$%d" % (BLOCK * n)):
        fail("print area %r, expected A1:M%d" % (area, BLOCK * n))
    orientation, paper = formulas.page()
    if orientation != "portrait" or paper != 9:
        fail("page setup %r/%r, expected portrait A4" % (orientation, paper))
    if "--expect-remarks" in os.environ.get("CHECK_FLAGS", "--expect-remarks"):
        for kind, count in remarks_seen.items():
            if count == 0:
                fail("no %s remark was checked: the data does not show it" % kind)
    if work:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems[:60]:
        print(p)
    if len(problems) > 60:
        print("... and %d more" % (len(problems) - 60))
    print("checked %d blocks: %s" % (n, "OK" if not problems else "%d problems" % len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
