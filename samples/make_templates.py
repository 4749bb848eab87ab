#!/usr/bin/python3
"""Writes the sample monthly report templates and the broken templates of the tests.

    /usr/bin/python3 samples/make_templates.py            # samples/templates + tests/monthly/fixtures

The .xlsx files are written with openpyxl, the .xls files with xlwt, so that the templates
come from other programs than the engine that fills them. Captions are those of the sample
database's field catalogue (samples/schema.sql, table TableInfo, TableName 'AttenResult').
"""
import os
import struct
import sys

import openpyxl
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils import get_column_letter
import xlwt

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEMPLATES = os.path.join(ROOT, "samples", "templates")
FIXTURES = os.path.join(ROOT, "tests", "monthly", "fixtures")

WORDS = {
    "traditional": {"title": "考勤月報表", "end": "結束", "ref": "行基準點", "yes": "是",
                    "sheet": "考勤月報表", "page": "第 &P 頁，共 &N 頁", "printed": "列印日期：&D"},
    "simplified": {"title": "考勤月报表", "end": "结束", "ref": "行基准点", "yes": "是",
                   "sheet": "考勤月报表", "page": "第 &P 页，共 &N 页", "printed": "打印日期：&D"},
}

# Number formats: punch times, hours, minutes and days.
TIME, HOURS, COUNT, DAYS = "hh:mm", "0.00", "0", "0.0"

# Colours as RGB hex; the .xls writer maps each to the nearest palette entry it sets up.
FILLS = {"heading": "D9D9D9", "saturday": "DDEBF7", "sunday": "FCE4D6", "totals": "FFF2CC",
         "title": "FFFFFF"}


class Sheet:
    """A template sheet as data, written by both writers."""

    def __init__(self, name):
        self.name = name
        self.cells = {}        # (row, col) -> (value, style)
        self.merges = []       # (r1, c1, r2, c2)
        self.heights = {}
        self.widths = {}
        self.print_titles = None   # (first row, last row)
        self.landscape = False
        self.formats = {}          # (row, col) -> number format, over the style's
        # Page setup; None keeps the writer's defaults.
        self.margins = None        # inches: left, right, top, bottom, header, footer
        self.header = None         # (left, centre, right) in the &-code form
        self.footer = None
        self.scale = None          # percent
        self.fit_width = False     # fit the columns to one page wide, as many pages tall
        self.center_horizontally = None

    def put(self, row, col, value, style="plain"):
        self.cells[(row, col)] = (value, style)

    def style(self, row, col, style):
        value = self.cells.get((row, col), (None, None))[0]
        self.cells[(row, col)] = (value, style)


def monthly_template(words):
    """Block of 13 columns: A day labels, B..G punches, H..M hours and days."""
    s = Sheet(words["sheet"])
    end, ref, yes = words["end"], words["ref"], words["yes"]
    s.put(1, 1, words["title"], "title")
    for c in range(2, 14):
        s.style(1, c, "title")
    s.merges.append((1, 1, 1, 13))
    s.put(1, 14, end)                      # column end: the block is columns A..M

    header = [(1, "工號：", 2, "[工號]", 3), (4, "姓名：", 5, "[姓名]", 6),
              (7, "部門：", 8, "[部門]", 9), (10, "月份：", 11, "[月份]", 13)]
    for label_col, label, first, field, last in header:
        s.put(2, label_col, label, "label")
        s.put(2, first, field, "field")
        for c in range(first + 1, last + 1):
            s.style(2, c, "field")
        s.merges.append((2, first, 2, last))

    headings = ["日期", "上班1", "下班1", "上班2", "下班2", "上班3", "下班3", "工作時數",
                "加班時數", "遲到分鐘", "出勤天數", "出勤+加班", "請假時數"]
    for c, text in enumerate(headings, start=1):
        s.put(3, c, text, "heading")

    # Row 4: the weekday pattern with the day fields; rows 5 and 6: Saturday and Sunday.
    day_fields = ["[上班1]", "[下班1]", "[上班2]", "[下班2]", "[上班3]", "[下班3]",
                  "[工作時數]", "[加班時數]", "[遲到分鐘]", "[出勤天數]",
                  "[出勤天數]+[加班天數]", "[請假時數]"]
    s.put(4, 1, ref, "weekday")
    for c, field in enumerate(day_fields, start=2):
        s.put(4, c, field, "weekday_number" if c >= 8 else "weekday")
    for c in range(1, 14):
        s.style(5, c, "saturday")
        s.style(6, c, "sunday")
    # Column B holds the remark of a day without punches (weekend, holiday, exchanged rest
    # day): left-aligned and unwrapped, it runs on over the empty punch columns C..G.
    s.style(4, 2, "weekday_remark")
    s.style(5, 2, "saturday_remark")
    s.style(6, 2, "sunday_remark")
    formats = {c: TIME for c in range(2, 8)}
    formats.update({8: HOURS, 9: HOURS, 10: COUNT, 11: DAYS, 12: DAYS, 13: HOURS})
    for row in (4, 5, 6, 7):
        for c, fmt in formats.items():
            if row < 7 or c > 7:
                s.formats[(row, c)] = fmt

    # Row 7: totals; column A says the field columns right of G get sums.
    s.put(7, 1, 7, "totals")
    s.put(7, 2, "本月合計", "totals")
    for c in range(3, 14):
        s.style(7, c, "totals")
    s.merges.append((7, 2, 7, 7))

    # Row 8: footer with total cells; the labels span two columns so that they print whole.
    s.put(8, 2, "遲到合計(分)：", "label")
    s.merges.append((8, 2, 8, 3))
    s.put(8, 4, "{J}", "footer")
    s.formats[(8, 4)] = COUNT
    s.put(8, 5, "請假合計：", "label")
    s.merges.append((8, 5, 8, 6))
    s.put(8, 7, "{M}", "footer")
    s.formats[(8, 7)] = HOURS
    s.put(8, 9, "主管簽核：", "label")
    s.merges.append((8, 9, 8, 10))
    for c in (11, 12, 13):
        s.style(8, c, "field")
    s.put(9, 1, end)                       # row end: the block is rows 1..8

    # Settings cells, column B from two rows below the row end.
    s.put(11, 1, "週六備註")
    s.put(11, 2, "週六")
    s.put(12, 1, "週日備註")
    s.put(12, 2, "週日")
    s.put(13, 1, "調休備註")
    s.put(13, 2, yes)
    s.put(14, 1, "假日名稱")
    s.put(14, 2, yes)
    s.put(15, 1, "預覽列印")
    s.put(15, 2, "否")

    s.heights = {1: 28, 2: 20, 3: 30, 4: 16, 5: 16, 6: 16, 7: 18, 8: 20}
    s.widths = {1: 9}
    for c in range(2, 8):
        s.widths[c] = 7
    for c in range(8, 14):
        s.widths[c] = 8.5
    # One employee block (36 rows, 612 points) a page: portrait A4 fitted to the page width.
    # No print titles: every block has its own title and headings.
    finished_page_setup(s, words, landscape=False)
    return s


def finished_page_setup(s, words, landscape):
    """A4 fitted to the page width, narrow margins, centred; the print date in the header and
    the page number in the footer, in the template's language."""
    s.landscape = landscape
    s.fit_width = True
    s.margins = (0.4, 0.4, 0.6, 0.6, 0.3, 0.3)
    s.center_horizontally = True
    s.header = ("", "", words["printed"])
    s.footer = ("", words["page"], "")


def header_footer_code(parts):
    """(left, centre, right) as one &L&C&R text."""
    return "".join(code + text for code, text in zip(("&L", "&C", "&R"), parts) if text)


# ---- .xlsx ----------------------------------------------------------------------------------

THIN = Side(style="thin", color="000000")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
UNDER = Border(bottom=THIN)


def xlsx_style(cell, style):
    center = Alignment(horizontal="center", vertical="center", wrap_text=True)
    if style == "title":
        cell.font = Font(name="Arial", size=16, bold=True, color="1F3864")
        cell.alignment = center
    elif style == "label":
        cell.font = Font(name="Arial", size=10, bold=True)
    elif style == "field":
        cell.font = Font(name="Arial", size=10)
        cell.border = UNDER
    elif style == "heading":
        cell.font = Font(name="Arial", size=10, bold=True)
        cell.fill = PatternFill("solid", fgColor=FILLS["heading"])
        cell.border = BOX
        cell.alignment = center
    elif style in ("weekday", "weekday_number", "weekday_remark"):
        cell.font = Font(name="Arial", size=10)
        cell.border = BOX
        cell.alignment = center
        if style == "weekday_number":
            cell.number_format = "0.00"
    elif style in ("saturday", "sunday", "totals", "saturday_remark", "sunday_remark"):
        cell.font = Font(name="Arial", size=10, bold=(style == "totals"))
        cell.fill = PatternFill("solid", fgColor=FILLS[style.split("_")[0]])
        cell.border = BOX
        cell.alignment = center
    if style.endswith("_remark"):
        cell.alignment = Alignment(horizontal="left", vertical="center", wrap_text=False)
    elif style == "footer":
        cell.font = Font(name="Arial", size=10, bold=True)
        cell.border = UNDER
        cell.number_format = "0.00"


def write_xlsx(sheet, path, extra_sheets=()):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = sheet.name
    for (row, col), (value, style) in sorted(sheet.cells.items()):
        cell = ws.cell(row=row, column=col)
        if value is not None:
            cell.value = value
        if style:
            xlsx_style(cell, style)
        if (row, col) in sheet.formats:
            cell.number_format = sheet.formats[(row, col)]
    for r1, c1, r2, c2 in sheet.merges:
        ws.merge_cells(start_row=r1, start_column=c1, end_row=r2, end_column=c2)
    for row, height in sheet.heights.items():
        ws.row_dimensions[row].height = height
    for col, width in sheet.widths.items():
        ws.column_dimensions[get_column_letter(col)].width = width
    if sheet.print_titles:
        ws.print_title_rows = "%d:%d" % sheet.print_titles
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.orientation = "landscape" if sheet.landscape else "portrait"
    if sheet.margins:
        (ws.page_margins.left, ws.page_margins.right, ws.page_margins.top,
         ws.page_margins.bottom, ws.page_margins.header, ws.page_margins.footer) = sheet.margins
    if sheet.scale:
        ws.page_setup.scale = sheet.scale
    if sheet.fit_width:
        ws.sheet_properties.pageSetUpPr.fitToPage = True
        ws.page_setup.fitToWidth = 1
        ws.page_setup.fitToHeight = 0
    if sheet.center_horizontally is not None:
        ws.print_options.horizontalCentered = sheet.center_horizontally
    for parts, target in ((sheet.header, ws.oddHeader), (sheet.footer, ws.oddFooter)):
        if parts:
            for text, part in zip(parts, (target.left, target.center, target.right)):
                if text:
                    part.text = text
                    part.font = "Arial,Regular"
                    part.size = 9
    for name in extra_sheets:
        wb.create_sheet(name)["A1"] = "other sheet"
    wb.active = 0
    wb.save(path)


# ---- .xls -----------------------------------------------------------------------------------

# Palette slots the .xls templates redefine for their fills.
XLS_COLOURS = {"heading": 0x16, "saturday": 0x29, "sunday": 0x2F, "totals": 0x2B}


def xls_style(style, cache, number_format=None):
    key = (style, number_format)
    if key in cache:
        return cache[key]
    font = xlwt.Font()
    font.name = "Arial"
    font.height = 200
    borders = xlwt.Borders()
    alignment = xlwt.Alignment()
    pattern = xlwt.Pattern()
    fmt = "General"
    if style == "title":
        font.height, font.bold = 320, True
        alignment.horz, alignment.vert = xlwt.Alignment.HORZ_CENTER, xlwt.Alignment.VERT_CENTER
    elif style == "label":
        font.bold = True
    elif style == "field":
        borders.bottom = xlwt.Borders.THIN
    elif style in ("heading", "weekday", "weekday_number", "saturday", "sunday", "totals",
                   "weekday_remark", "saturday_remark", "sunday_remark"):
        base = style.split("_")[0]
        borders.left = borders.right = borders.top = borders.bottom = xlwt.Borders.THIN
        alignment.horz, alignment.vert = xlwt.Alignment.HORZ_CENTER, xlwt.Alignment.VERT_CENTER
        alignment.wrap = 1
        if style.endswith("_remark"):
            alignment.horz, alignment.wrap = xlwt.Alignment.HORZ_LEFT, 0
        font.bold = style in ("heading", "totals")
        if base in XLS_COLOURS:
            pattern.pattern = xlwt.Pattern.SOLID_PATTERN
            pattern.pattern_fore_colour = XLS_COLOURS[base]
        if style == "weekday_number":
            fmt = "0.00"
    elif style == "footer":
        font.bold = True
        borders.bottom = xlwt.Borders.THIN
        fmt = "0.00"
    xf = xlwt.XFStyle()
    xf.font, xf.borders, xf.alignment, xf.pattern, xf.num_format_str = (
        font, borders, alignment, pattern, number_format or fmt)
    cache[key] = xf
    return xf


def print_titles_name_record(sheet_index, extern_index, first_row, last_row):
    """The built-in NAME Print_Titles (BIFF8): rows first..last of one sheet."""
    rpn = struct.pack("<BHHHHH", 0x3B, extern_index, first_row - 1, last_row - 1, 0, 0xFF)
    data = struct.pack("<HBBHHHBBBB", 0x0020, 0, 1, len(rpn), 0, sheet_index + 1, 0, 0, 0, 0)
    data += b"\x00\x07" + rpn
    return struct.pack("<HH", 0x0018, len(data)) + data


def write_xls(sheet, path, extra_sheets=()):
    wb = xlwt.Workbook(encoding="utf-8")
    for style, colour in XLS_COLOURS.items():
        rgb = FILLS[style]
        wb.set_colour_RGB(colour, int(rgb[0:2], 16), int(rgb[2:4], 16), int(rgb[4:6], 16))
    ws = wb.add_sheet(sheet.name, cell_overwrite_ok=True)
    cache = {}
    merged_tail = set()
    for r1, c1, r2, c2 in sheet.merges:
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                if (r, c) != (r1, c1):
                    merged_tail.add((r, c))
    for (row, col), (value, style) in sorted(sheet.cells.items()):
        if (row, col) in merged_tail:
            continue
        xf = xls_style(style or "plain", cache, sheet.formats.get((row, col)))
        ws.write(row - 1, col - 1, value if value is not None else "", xf)
    for r1, c1, r2, c2 in sheet.merges:
        value, style = sheet.cells.get((r1, c1), (None, None))
        ws.merge(r1 - 1, r2 - 1, c1 - 1, c2 - 1,
                 xls_style(style or "plain", cache, sheet.formats.get((r1, c1))))
    for row, height in sheet.heights.items():
        ws.row(row - 1).height_mismatch = True
        ws.row(row - 1).height = int(height * 20)
    for col, width in sheet.widths.items():
        ws.col(col - 1).width = int(width * 256)
    ws.paper_size_code = 9
    ws.portrait = not sheet.landscape
    if sheet.margins:
        (ws.left_margin, ws.right_margin, ws.top_margin, ws.bottom_margin,
         ws.header_margin, ws.footer_margin) = sheet.margins
    # Without them xlwt writes its own: the page number above, the file name below.
    # (Set past the properties, which fail on text under Python 3.)
    if sheet.header is not None:
        ws._Worksheet__header_str = header_footer_code(sheet.header)
    if sheet.footer is not None:
        ws._Worksheet__footer_str = header_footer_code(sheet.footer)
    if sheet.scale:
        ws.print_scaling = sheet.scale
    if sheet.fit_width:
        ws.fit_num_pages = 1
        ws.fit_width_to_pages = 1
        ws.fit_height_to_pages = 0
    if sheet.center_horizontally is not None:
        ws.print_centered_horz = int(sheet.center_horizontally)
    for name in extra_sheets:
        wb.add_sheet(name).write(0, 0, "other sheet")
    wb.set_active_sheet(0)

    if sheet.print_titles:
        # xlwt has no defined names: add the link table entry and the NAME record ourselves.
        wb.setup_ownbook()
        refs = wb._Workbook__sheet_refs
        reference = (wb._ownbook_supbookx, 0, 0)
        extern_index = refs.setdefault(reference, len(refs))
        links = wb._Workbook__all_links_rec

        def links_with_name():
            return links() + print_titles_name_record(0, extern_index, *sheet.print_titles)

        wb._Workbook__all_links_rec = links_with_name
    wb.save(path)


# ---- Broken templates for the rejection paths -------------------------------------------------

def minimal_template(words):
    """A small valid block: header [工號], reference row with two day fields, totals, end."""
    s = Sheet("Sheet1")
    s.put(1, 1, "考勤")
    s.put(1, 4, words["end"])
    s.put(2, 1, "工號")
    s.put(2, 2, "[工號]")
    s.put(3, 1, words["ref"])
    s.put(3, 2, "[上班1]")
    s.put(3, 3, "[工作時數]")
    s.put(7, 1, words["end"])
    return s


def broken_templates():
    w = WORDS["traditional"]
    out = {}

    s = minimal_template(w)
    del s.cells[(7, 1)]
    out["no_row_end"] = s

    s = minimal_template(w)
    del s.cells[(1, 4)]
    out["no_column_end"] = s

    s = Sheet("Sheet1")
    s.put(1, 1, w["end"])
    s.put(2, 2, "[工號]")
    out["end_in_a1"] = s

    s = minimal_template(w)
    s.put(2, 2, "[不存在的欄位]")
    s.put(2, 3, "工號：[工號]")       # a label before the caption makes it unrecognisable
    s.put(3, 2, "上班")
    del s.cells[(3, 3)]
    out["no_field"] = s

    s = minimal_template(w)
    s.put(6, 1, "七")                   # totals-row number that is text
    out["totals_text"] = s

    s = minimal_template(w)
    s.put(3, 3, "[工作時數]+[不存在欄]")   # a caption the catalogue does not know: no column
    out["bad_expression"] = s

    s = minimal_template(w)               # day fields in Z and AY share the alias BB
    del s.cells[(1, 4)]
    s.put(1, 53, w["end"])
    s.put(3, 26, "[加班時數]")
    s.put(3, 51, "[遲到分鐘]")
    out["alias_clash"] = s

    s = minimal_template(WORDS["simplified"])
    out["simplified_words"] = s

    s = minimal_template(w)               # the row end within three rows of the reference point
    del s.cells[(7, 1)]
    s.put(5, 1, w["end"])
    out["end_under_reference"] = s

    s = minimal_template(w)               # a column end in column 256 is not searched for
    del s.cells[(1, 4)]
    s.put(1, 256, w["end"])
    out["column_end_256"] = s

    s = minimal_template(w)               # no reference point: the day rows cannot be built
    s.put(3, 1, "日")
    out["no_reference"] = s

    # Scan cases: two reference points (the lower counts, cells under both are emptied),
    # full-width brackets, a label before a caption, settings words with blanks, braces.
    s = Sheet("Sheet1")
    s.put(1, 1, "考勤")
    s.put(1, 6, w["end"])
    s.put(2, 1, w["ref"])
    s.put(3, 1, "x")
    s.put(4, 1, "y")
    s.put(5, 1, 3)
    s.put(2, 2, "［工號］")
    s.put(2, 3, "工號：[姓名]")
    s.put(2, 4, "[月份]")
    s.put(2, 5, "{}")
    s.put(6, 1, w["ref"])
    s.put(6, 2, "［上班1］")
    s.put(6, 3, "[工作時數]*2+[工作時數]")
    s.put(6, 4, "[無此欄]")
    s.put(9, 1, 2)
    s.put(10, 2, "{D}")
    s.put(10, 3, "[部門]")
    s.put(11, 1, w["end"])
    s.put(13, 2, " 週六 ")
    s.put(15, 2, " 是 ")
    s.put(16, 2, "Y")
    s.put(17, 2, "是的")
    out["scan_cases"] = s

    s = minimal_template(w)               # a total over no column of either format
    s.put(6, 3, "{ZZZZ}")
    out["total_bad_column"] = s

    s = minimal_template(w)               # an unknown caption where [工號] belongs: no EmpID
    s.put(2, 2, "[員工號碼]")
    out["no_employee_field"] = s

    s = minimal_template(w)               # 224 rows, 252 with 31 day rows: 261 blocks pass 65,536
    del s.cells[(7, 1)]
    s.put(8, 2, "備註欄")
    s.put(225, 1, w["end"])
    out["tall_block"] = s
    return out


def main():
    os.makedirs(TEMPLATES, exist_ok=True)
    os.makedirs(FIXTURES, exist_ok=True)
    for key, stem in (("traditional", "考勤月報表"), ("simplified", "考勤月报表")):
        sheet = monthly_template(WORDS[key])
        write_xlsx(sheet, os.path.join(TEMPLATES, stem + ".xlsx"), extra_sheets=("說明",))
        write_xls(sheet, os.path.join(TEMPLATES, stem + ".xls"), extra_sheets=("說明",))
    preview = monthly_template(WORDS["traditional"])
    preview.put(15, 2, "是")
    write_xlsx(preview, os.path.join(FIXTURES, "preview_on.xlsx"))
    write_xls(preview, os.path.join(FIXTURES, "preview_on.xls"))
    for name, sheet in broken_templates().items():
        write_xlsx(sheet, os.path.join(FIXTURES, name + ".xlsx"))
        write_xls(sheet, os.path.join(FIXTURES, name + ".xls"))
    print("templates in", TEMPLATES, "and", FIXTURES)
    return 0


if __name__ == "__main__":
    sys.exit(main())
