#!/usr/bin/env python3
"""make_empty_cells.py OUT.xlsx [CELLS]: a one-sheet workbook of CELLS (default 4,000,000)
empty cells that carry a style and nothing else, 100 to a row, as a template of formatted
blanks is written. The reading benchmark's worst case per byte: every cell is a few bytes of
XML and no value."""
import sys
import zipfile

out = sys.argv[1]
cells = int(sys.argv[2]) if len(sys.argv) > 2 else 4_000_000
per_row = 100
letters = []
for c in range(1, per_row + 1):
    s, n = "", c
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    letters.append(s)

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml",
               '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               '<Default Extension="xml" ContentType="application/xml"/>'
               '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
               '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
               '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
               '</Types>')
    z.writestr("_rels/.rels",
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/>'
               '</Relationships>')
    z.writestr("xl/workbook.xml",
               f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>'
               '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
               f'<Relationship Id="rId2" Type="{REL}/styles" Target="styles.xml"/>'
               '</Relationships>')
    z.writestr("xl/styles.xml",
               f'<styleSheet xmlns="{MAIN}"><fonts count="1"><font><sz val="11"/></font></fonts>'
               '<fills count="2"><fill><patternFill patternType="none"/></fill>'
               '<fill><patternFill patternType="gray125"/></fill></fills>'
               '<borders count="2"><border/><border><left style="thin"/><right style="thin"/>'
               '<top style="thin"/><bottom style="thin"/></border></borders>'
               '<cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="2"><xf/>'
               '<xf borderId="1" applyBorder="1"/></cellXfs></styleSheet>')
    with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
        f.write(f'<worksheet xmlns="{MAIN}"><sheetData>'.encode())
        rows = (cells + per_row - 1) // per_row
        for r in range(1, rows + 1):
            n = min(per_row, cells - (r - 1) * per_row)
            f.write((f'<row r="{r}">' + "".join(f'<c r="{letters[i]}{r}" s="1"/>'
                                                 for i in range(n)) + "</row>").encode())
        f.write(b"</sheetData></worksheet>")
