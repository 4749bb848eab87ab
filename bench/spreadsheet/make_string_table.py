#!/usr/bin/python3
"""Writes an .xlsx whose shared-string table is far larger than the file.

  make_string_table.py OUT.xlsx MODE

MODE bomb:     one short item repeated until the package is about 621 KB (about 400 times
               its size when inflated, past what the reader accepts);
MODE limit:    2,440,000 items, each text repeated 8 times, about 620 KB packed and 90 times
               that inflated (inside the reader's limits);
MODE declared: ten items under count and uniqueCount of 4,294,967,295;
MODE cells:    no table, but a sheet of 3,000,000 number cells, each value repeated 8 times
               (about 100 times smaller packed than inflated).
The sheet refers to the first and the last item."""
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def items(mode):
    if mode == "bomb":
        chunk = "<si><t>考勤</t></si>" * 10000
        for _ in range(1160):
            yield chunk
    elif mode == "limit":
        for block in range(2440000 // 10000):
            yield "".join("<si><t>k%d</t></si>" % ((block * 10000 + i) // 8) for i in range(10000))
    elif mode == "declared":
        yield "".join("<si><t>s%d</t></si>" % i for i in range(10))


def count(mode):
    return {"bomb": 11600000, "limit": 2440000, "declared": 10, "cells": 1}[mode]


def sheet_rows(mode):
    if mode != "cells":
        yield ('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>%d</v></c></row>'
               % (count(mode) - 1))
        return
    for row in range(1, 30001):
        yield '<row r="%d">%s</row>' % (
            row, "".join("<c><v>%d</v></c>" % ((row * 100 + c) // 8) for c in range(100)))


def main(out, mode):
    declared = "4294967295" if mode == "declared" else str(count(mode))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Default Extension="rels" '
                   'ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>' % (PKG, RELS))
        z.writestr("xl/workbook.xml",
                   '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="S" sheetId="1" '
                   'r:id="rId1"/></sheets></workbook>' % (MAIN, RELS))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
                   'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" '
                   'Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>'
                   % (PKG, RELS, RELS))
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as sheet:
            sheet.write(('<worksheet xmlns="%s"><sheetData>' % MAIN).encode())
            for row in sheet_rows(mode):
                sheet.write(row.encode())
            sheet.write(b"</sheetData></worksheet>")
        with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as sst:
            sst.write(('<sst xmlns="%s" count="%s" uniqueCount="%s">'
                       % (MAIN, declared, declared)).encode())
            for chunk in items(mode):
                sst.write(chunk.encode())
            sst.write(b"</sst>")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
