#!/usr/bin/env python3
"""make_blank_template.py TEMPLATE.xlsx OUT.xlsx [ROWS] [COLUMNS]

The template with ROWS x COLUMNS empty styled cells (default 4,000 x 1,000: four million)
added below its first sheet's content, as a user who formats whole ranges of a sheet leaves
them, written as openpyxl writes cells (each with its r attribute). Without those attributes
the part deflates past the readers' inflate-ratio limit and is refused as a zip bomb before it
costs memory. Checked afterwards by openpyxl in read-only mode: it must count every blank."""
import re
import sys
import zipfile


def sheet_part(z):
    # The first sheet of the workbook, through its relationship.
    book = z.read("xl/workbook.xml").decode()
    rid = re.search(r'<sheet [^>]*r:id="([^"]+)"', book).group(1)
    rels = z.read("xl/_rels/workbook.xml.rels").decode()
    target = re.search(r'<Relationship [^>]*Id="%s"[^>]*Target="([^"]+)"' % rid, rels)
    if not target:
        target = re.search(r'<Relationship [^>]*Target="([^"]+)"[^>]*Id="%s"' % rid, rels)
    t = target.group(1).lstrip("/")
    return t if t.startswith("xl/") else "xl/" + t


def column_letters(n):
    out = ""
    while n:
        n, rest = divmod(n - 1, 26)
        out = chr(65 + rest) + out
    return out


def main():
    src, out = sys.argv[1], sys.argv[2]
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else 4000
    columns = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    with zipfile.ZipFile(src) as z:
        part = sheet_part(z)
        xml = z.read(part).decode()
        last = max(int(n) for n in re.findall(r'<row r="(\d+)"', xml))
        letters = [column_letters(c) for c in range(1, columns + 1)]
        blank = "".join(
            '<row r="%d">%s</row>' % (r, "".join('<c r="%s%d" s="1"/>' % (l, r) for l in letters))
            for r in range(last + 1, last + 1 + rows))
        xml = xml.replace("</sheetData>", blank + "</sheetData>", 1)
        xml = re.sub(r'<dimension ref="[^"]*"/>', "", xml)
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as w:
            for info in z.infolist():
                data = xml.encode() if info.filename == part else z.read(info.filename)
                w.writestr(info.filename, data)

    import openpyxl

    book = openpyxl.load_workbook(out, read_only=True)
    count = sum(1 for row in book.worksheets[0].iter_rows(min_row=last + 1) for c in row
                if c.value is None)
    book.close()
    if count != rows * columns:
        sys.exit("openpyxl counts %d blanks, not %d" % (count, rows * columns))
    print("%s: %d empty styled cells, part %d bytes unpacked" % (out, count, len(xml)))


if __name__ == "__main__":
    main()
