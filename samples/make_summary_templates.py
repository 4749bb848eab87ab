#!/usr/bin/python3
"""Writes the sample summary report templates and the summary templates of the tests.

    /usr/bin/python3 samples/make_summary_templates.py   # samples/templates + tests/summary/fixtures

Like the monthly templates (make_templates.py, whose writers this script uses), the .xlsx files
are written with openpyxl and the .xls files with xlwt. Captions are those of the sample
database's field catalogue (samples/schema.sql, tables AttenSum, PayDetail and DeptPaySum).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_templates import (COUNT, DAYS, HOURS, ROOT, TEMPLATES, Sheet,  # noqa: E402
                            finished_page_setup, write_xls, write_xlsx)

MONEY = "0.00"

FIXTURES = os.path.join(ROOT, "tests", "summary", "fixtures")

WORDS = {
    "traditional": {"end": "結束", "ref": "行基準點", "title": "[標題]",
                    "page": "第 &P 頁，共 &N 頁", "printed": "列印日期：&D"},
    "simplified": {"end": "结束", "ref": "行基准点", "title": "[标题]",
                   "page": "第 &P 页，共 &N 页", "printed": "打印日期：&D"},
}


def report(words, sheet_name, headings, fields, totals_from, sum_label, notes,
           subtitle=None, widths=None, formats=None):
    """A summary report: title row, a subtitle row, headings, the base row with one field per
    column from B, a totals row with {X} cells from column totals_from, a signature row."""
    s = Sheet(sheet_name)
    last = 1 + len(fields)                     # column A holds the running number
    s.put(1, 2, words["title"], "title")
    for c in range(3, last + 1):
        s.style(1, c, "title")
    s.merges.append((1, 2, 1, last))
    s.put(1, last + 1, words["end"])           # column end: the report area is A..last
    if subtitle:
        s.put(2, 1, subtitle, "label")
    s.put(3, 1, "序號", "heading")
    for c, text in enumerate(headings, start=2):
        s.put(3, c, text, "heading")
    s.put(4, 1, words["ref"], "weekday")
    for c, field in enumerate(fields, start=2):
        s.put(4, c, field, "weekday_number" if c >= totals_from else "weekday")
    s.put(5, 1, sum_label, "totals")
    for c in range(2, last + 1):
        if c >= totals_from:
            s.put(5, c, "{%s}" % column_letter(c), "totals")
        else:
            s.style(5, c, "totals")
    s.merges.append((5, 1, 5, totals_from - 1))
    # The base row and its totals in one number format per column.
    for c, fmt in (formats or {}).items():
        s.formats[(4, c)] = fmt
        s.formats[(5, c)] = fmt
    for c, text in notes:
        s.put(6, c, text, "label")
    s.put(7, 1, words["end"])                  # row end: the report area is rows 1..6
    s.heights = {1: 30, 2: 18, 3: 32, 4: 18, 5: 20, 6: 24}
    s.widths = {1: 6}
    for c in range(2, last + 1):
        s.widths[c] = (widths or {}).get(c, 10)
    # Landscape, every column on the page width; the title and headings on every page.
    s.print_titles = (1, 3)
    finished_page_setup(s, words, landscape=True)
    return s


def column_letter(c):
    letters = ""
    while c:
        c, rest = divmod(c - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def attendance_summary(words):
    headings = ["工號", "姓名", "部門", "班組", "應到天數", "出勤天數", "加班天數", "工作時數",
                "加班時數", "遲到次數", "請假時數", "出勤+加班"]
    fields = ["[工號]", "[姓名]", "[部門]", "[班組]", "[應到天數]", "[出勤天數]", "[加班天數]",
              "[工作時數]", "[加班時數]", "[遲到次數]", "[請假時數]", "[出勤天數]+[加班天數]"]
    return report(words, "考勤匯總", headings, fields, 6, "合計",
                  [(2, "製表："), (6, "審核："), (10, "核准：")], subtitle="單位：天／小時",
                  widths={3: 9, 4: 10, 5: 9},
                  formats={6: DAYS, 7: DAYS, 8: DAYS, 9: HOURS, 10: HOURS, 11: COUNT, 12: HOURS,
                           13: DAYS})


def wage_detail(words):
    headings = ["工號", "姓名", "部門", "薪資類別", "底薪", "加班費", "津貼", "獎金", "扣款",
                "勞健保", "所得稅", "實發金額", "應發合計"]
    fields = ["[工號]", "[姓名]", "[部門]", "[薪資類別]", "[底薪]", "[加班費]", "[津貼]", "[獎金]",
              "[扣款]", "[勞健保]", "[所得稅]", "[實發金額]", "[底薪]+[加班費]+[津貼]+[獎金]"]
    return report(words, "工資明細", headings, fields, 6, "合計",
                  [(2, "製表："), (7, "審核："), (11, "簽收：")], subtitle="單位：元",
                  formats={c: MONEY for c in range(6, 15)})


def team_pay(words):
    """For DeptPaySum, a table without employee numbers: one row per team and wage type."""
    headings = ["廠別", "部門", "班組", "薪資類別", "人數", "出勤天數", "加班時數", "薪資總額"]
    fields = ["[廠別]", "[部門]", "[班組]", "[薪資類別]", "[人數]", "[出勤天數]", "[加班時數]",
              "[薪資總額]"]
    return report(words, "部門薪資", headings, fields, 6, "合計", [(2, "製表："), (7, "審核：")],
                  subtitle="單位：元", formats={6: COUNT, 7: DAYS, 8: HOURS, 9: MONEY})


# ---- Test templates ------------------------------------------------------------------------

def edge_case():
    """Base row 5, row end in A9, column end in I1, [標題] in B1, headings in row 4, expression
    cells in row 5, {F} in row 7; AttenSum captions."""
    w = WORDS["traditional"]
    s = Sheet("匯總")
    s.put(1, 2, w["title"], "title")
    s.merges.append((1, 2, 1, 8))
    for c in range(3, 9):
        s.style(1, c, "title")
    s.put(1, 9, w["end"])
    s.put(2, 1, "單位：天", "label")
    s.put(3, 1, "考勤匯總", "label")
    for c, text in enumerate(["序號", "工號", "姓名", "部門", "出勤天數", "加班天數", "出勤+加班",
                              "遲到次數"], start=1):
        s.put(4, c, text, "heading")
    s.put(5, 1, w["ref"], "weekday")
    for c, field in enumerate(["[工號]", "[姓名]", "[部門]", "[出勤天數]", "[加班天數]",
                               "[出勤天數]+[加班天數]", "[遲到次數]"], start=2):
        s.put(5, c, field, "weekday_number" if c >= 5 else "weekday")
    s.put(6, 2, "小計", "label")
    s.put(7, 2, "合計", "label")
    s.put(7, 6, "{F}", "footer")
    s.put(8, 2, "製表：", "label")
    s.put(9, 1, w["end"])
    s.heights = {1: 30, 2: 15, 3: 15, 4: 28, 5: 17, 6: 15, 7: 19, 8: 21}
    s.widths = {1: 6, 2: 10, 3: 12, 4: 10, 5: 9, 6: 9, 7: 11, 8: 9}
    s.print_titles = (1, 4)
    s.landscape = True
    return s


def minimal(words=WORDS["traditional"]):
    """Title in B1, base row 3 with two fields, a total, row end in A5, column end in D1."""
    s = Sheet("Sheet1")
    s.put(1, 2, words["title"])
    s.put(1, 4, words["end"])
    s.put(2, 1, "序號")
    s.put(2, 2, "工號")
    s.put(2, 3, "出勤天數")
    s.put(3, 1, words["ref"])
    s.put(3, 2, "[工號]")
    s.put(3, 3, "[出勤天數]")
    s.put(4, 3, "{C}")
    s.put(5, 1, words["end"])
    return s


def test_templates():
    w = WORDS["traditional"]
    out = {"edge_case": edge_case(), "minimal": minimal(),
           "simplified_words": minimal(WORDS["simplified"])}

    # A header field in a column without a body field: the department in every data row.
    s = minimal()
    del s.cells[(1, 4)]
    s.put(1, 7, w["end"])
    s.put(2, 6, "[部門]")
    s.put(3, 4, "[遲到次數]")
    s.put(3, 5, "[請假時數]")
    out["header_field"] = s

    s = minimal()
    del s.cells[(5, 1)]
    out["no_row_end"] = s

    s = minimal()
    del s.cells[(1, 4)]
    out["no_column_end"] = s

    s = Sheet("Sheet1")
    s.put(1, 1, w["end"])
    s.put(3, 2, "[工號]")
    out["end_in_a1"] = s

    # Only captions the catalogue does not know, all above the base row.
    s = minimal()
    s.put(2, 2, "[不存在的欄位]")
    s.put(2, 3, "工號：[工號]")
    s.put(3, 2, "工號")
    s.put(3, 3, "出勤")
    out["no_field"] = s

    # No title cell: the filling cannot write the title.
    s = minimal()
    s.put(1, 2, "考勤匯總")
    out["no_title"] = s

    # A body caption the catalogue does not know: the database refuses the statement.
    s = minimal()
    s.put(3, 3, "[出勤天數]+[不存在欄]")
    out["bad_expression"] = s

    # A total over no column of either format: its sum formula cannot be written.
    s = minimal()
    s.put(4, 3, "{ZZZZ}")
    out["total_bad_column"] = s

    # Body fields in columns whose letters are SQL words: AS, BY, IF, IN, IS.
    s = minimal()
    del s.cells[(1, 4)]
    s.put(1, 254, w["end"])
    for column, field in ((45, "[出勤天數]"), (77, "[加班天數]"), (240, "[遲到次數]"),
                          (248, "[請假時數]"), (253, "[出勤天數]+[加班天數]")):
        s.put(3, column, field)
    out["keyword_columns"] = s

    # The team pay table has no employee numbers.
    s = Sheet("Sheet1")
    s.put(1, 2, w["title"])
    s.put(1, 6, w["end"])
    s.put(3, 1, w["ref"])
    s.put(3, 2, "[部門]")
    s.put(3, 3, "[班組]")
    s.put(3, 4, "[薪資類別]")
    s.put(3, 5, "[薪資總額]")
    s.put(4, 5, "{E}")
    s.put(5, 1, w["end"])
    out["team_pay"] = s
    return out


def main():
    os.makedirs(TEMPLATES, exist_ok=True)
    os.makedirs(FIXTURES, exist_ok=True)
    samples = {
        "考勤匯總報表": attendance_summary(WORDS["traditional"]),
        "考勤汇总报表": attendance_summary(WORDS["simplified"]),
        "工資明細報表": wage_detail(WORDS["traditional"]),
        "工资明细报表": wage_detail(WORDS["simplified"]),
        "部門薪資匯總表": team_pay(WORDS["traditional"]),
    }
    for stem, sheet in samples.items():
        write_xlsx(sheet, os.path.join(TEMPLATES, stem + ".xlsx"), extra_sheets=("說明",))
        write_xls(sheet, os.path.join(TEMPLATES, stem + ".xls"), extra_sheets=("說明",))
    for name, sheet in test_templates().items():
        extra = ("說明",) if name == "edge_case" else ()
        write_xlsx(sheet, os.path.join(FIXTURES, name + ".xlsx"), extra_sheets=extra)
        write_xls(sheet, os.path.join(FIXTURES, name + ".xls"), extra_sheets=extra)
    print("summary templates in", TEMPLATES, "and", FIXTURES)
    return 0


if __name__ == "__main__":
    sys.exit(main())
