#!/usr/bin/python3
"""The sample templates print like finished reports: a report of every sample, printed by
LibreOffice to PDF and read back with poppler (pdfinfo, pdftotext).

Usage: sample_print_test.py TALLYHOST
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs"))
import render_samples  # noqa: E402

TALLYHOST = None
RESULTS = []

EMPLOYEE = re.compile(r"(?:工號|工号)：\s*(A\d{5})")
DATE_LABEL = re.compile(r"^\s*\d{1,2}月\d{1,2}日", re.M)
PAGE_NUMBER = re.compile(r"第 (\d+) [頁页]，共 (\d+) [頁页]")
PRINTED = re.compile(r"(?:列印|打印)日期：")
# Day-row number formats by column: hours, minutes, days.
FORMATS = {8: "0.00", 9: "0.00", 10: "0", 11: "0.0", 12: "0.0", 13: "0.00"}
BLOCK, FIRST_DAY_ROW = 36, 4


def squeeze(text):
    return re.sub(r"\s+", "", text)


def pages_of(result):
    return [render_samples.page_text(result["pdf"], i) for i in range(1, result["pages"] + 1)]


def day_cells(path):
    """(row, col) -> (text, number format) of the report sheet's day rows."""
    cells = {}
    if path.endswith(".xlsx"):
        import openpyxl
        ws = openpyxl.load_workbook(path).worksheets[0]
        for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=13):
            for cell in row:
                cells[(cell.row, cell.column)] = (cell.value, cell.number_format)
    else:
        import xlrd
        book = xlrd.open_workbook(path, formatting_info=True)
        ws = book.sheet_by_index(0)
        for r in range(ws.nrows):
            for c in range(min(ws.ncols, 13)):
                xf = book.xf_list[ws.cell_xf_index(r, c)]
                fmt = book.format_map[xf.format_key].format_str
                cells[(r + 1, c + 1)] = (ws.cell_value(r, c), fmt)
    return cells


def monthly():
    return [r for r in RESULTS if r["kind"].startswith("monthly")]


def summaries():
    return [r for r in RESULTS if not r["kind"].startswith("monthly")]


class MonthlyReports(unittest.TestCase):
    def test_every_block_prints_on_exactly_one_page(self):
        for result in monthly():
            with self.subTest(template=result["template"]):
                blocks = result["done"]["blocks"]
                self.assertGreater(blocks, 1)
                block_pages = []
                for text in pages_of(result):
                    ids = EMPLOYEE.findall(text)
                    if ids:
                        self.assertEqual(len(ids), 1, "two blocks on one page")
                        block_pages.append((ids[0], text))
                    elif "[工號]" not in text:
                        # Past the template sheet the workbook keeps, no page holds day rows
                        # without their block's header: no block runs on to a second page.
                        self.assertFalse(DATE_LABEL.search(text), text[:400])
                self.assertEqual(len(block_pages), blocks)
                self.assertEqual(len({i for i, _ in block_pages}), blocks)
                for employee, text in block_pages:
                    self.assertGreaterEqual(len(DATE_LABEL.findall(text)), 28, employee)
                    for whole in ("本月合計", "請假合計：", "遲到合計(分)：", "主管簽核："):
                        if result["kind"] == "monthly":
                            self.assertIn(whole, text, employee)
                    self.assertRegex(text, PAGE_NUMBER)
                    self.assertRegex(text, PRINTED)

    def test_every_remark_prints_in_full(self):
        for result in monthly():
            with self.subTest(template=result["template"]):
                printed = squeeze("".join(pages_of(result)))
                cells = day_cells(result["report"])
                remarks = {str(v).strip() for (r, c), (v, _) in cells.items()
                           if c == 2 and (r - 1) % BLOCK >= FIRST_DAY_ROW - 1 and v
                           and not re.fullmatch(r"[\d:. ]+", str(v))}
                # The sample data has weekends, holidays and an exchanged rest day.
                self.assertTrue(any("補班" in r or "补班" in r for r in remarks), remarks)
                self.assertTrue(any("春節" in r or "春节" in r for r in remarks), remarks)
                for remark in remarks:
                    self.assertIn(squeeze(remark), printed, remark)

    def test_number_formats_of_the_day_rows_and_totals(self):
        for result in monthly():
            with self.subTest(template=result["template"]):
                cells = day_cells(result["report"])
                rows = [r for (r, c) in cells if c == 1 and FIRST_DAY_ROW <= (r - 1) % BLOCK + 1
                        <= BLOCK - 1]
                self.assertTrue(rows)
                for row in rows:
                    for col, fmt in FORMATS.items():
                        self.assertEqual(cells[(row, col)][1], fmt, (row, col))


class SummaryReports(unittest.TestCase):
    def test_every_column_fits_the_page_width(self):
        for result in summaries():
            with self.subTest(template=result["template"]):
                import openpyxl
                stem = os.path.splitext(result["template"])[0]
                template = openpyxl.load_workbook(
                    os.path.join(render_samples.TEMPLATES, stem + ".xlsx")).worksheets[0]
                headings = [c.value for c in template[3] if c.value]
                report_pages = [t for t in pages_of(result) if "2024年03月" in t]
                self.assertTrue(report_pages)
                for text in report_pages:
                    # The headings repeat on every page; the last column is not cut off.
                    for heading in headings:
                        self.assertIn(heading, text)
                    self.assertRegex(text, PAGE_NUMBER)
                    self.assertRegex(text, PRINTED)


def main():
    global TALLYHOST, RESULTS
    TALLYHOST = os.path.abspath(sys.argv.pop(1))
    work = tempfile.mkdtemp(prefix="tally-print.")
    try:
        RESULTS = render_samples.render(TALLYHOST, work)
        result = unittest.main(verbosity=2, exit=False).result
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
