#!/usr/bin/python3
"""Makes the calculation fixtures: a workbook of formulas by function family (one sheet a
family, one case a row: the formula in column A, what it shows in column B), calculated by
LibreOffice (hard recalculation, zh-TW locale) and kept as fixtures/functions_lo.xlsx, plus
fixtures/dates1904_lo.xlsx in the 1904 date system. (LibreOffice's own .xls export stores 0
for text results, so the .xls path is tested by saving this workbook as .xls here.)

    make_calc_fixtures.py   (run from anywhere; needs openpyxl and soffice)"""
import os
import shutil
import sys
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import lo_recalc  # noqa: E402

# Data every sheet can refer to, in columns D:H from row 1.
DATA = [
    [10, "apple", True, None, 45292],       # 45292 = 2024-01-01
    [20.5, "Banana", False, "", 45322.75],  # 2024-01-31 18:00
    [-3, "cherry", 1, "x", 45351],          # 2024-02-29
    [0, "12", "TRUE", 7, 45383],            # 2024-04-01
    [7.25, "apple pie", "#N/A", -2, 60],    # 1900-02-29
]

FAMILIES = {
    "math": [
        "SUM(D1:D5)", "SUM(D1:F5)", "SUM(1,\"2\",TRUE)", "SUM(D1:D5,100)", "SUM(E1:E5)",
        "SUMIF(D1:D5,\">5\")", "SUMIF(E1:E5,\"apple*\",D1:D5)", "SUMIF(D1:D5,\"<>0\")",
        "SUMIFS(D1:D5,E1:E5,\"*a*\",D1:D5,\">0\")", "SUMPRODUCT(D1:D5,H1:H5)",
        "SUMPRODUCT((D1:D5>0)*(D1:D5))", "PRODUCT(D1:D2,2)", "AVERAGE(D1:D5)",
        "AVERAGE(E1:E5)", "AVERAGEIF(D1:D5,\">0\")", "AVERAGEIFS(D1:D5,E1:E5,\"<>x\")",
        "AVERAGEA(D1:F5)", "COUNT(D1:H5)", "COUNT(1,\"2\",\"x\",TRUE)", "COUNTA(D1:H5)",
        "COUNTBLANK(D1:G5)", "COUNTIF(E1:E5,\"apple\")", "COUNTIF(D1:D5,\">=7.25\")",
        "COUNTIF(G1:G5,\"\")", "COUNTIFS(D1:D5,\">0\",E1:E5,\"<c\")", "MAX(D1:D5)",
        "MAX(E1:E5)", "MAXA(D1:F5)", "MAXIFS(D1:D5,E1:E5,\"*e*\")", "MIN(D1:D5)",
        "MINA(F1:F5)", "MINIFS(D1:D5,D1:D5,\">0\")", "MEDIAN(D1:D5)", "MEDIAN(1,2,3,4)",
        "LARGE(D1:D5,2)", "SMALL(D1:D5,1)", "LARGE(D1:D5,9)", "RANK(7.25,D1:D5)",
        "RANK(7.25,D1:D5,1)", "ROUND(2.675,2)", "ROUND(-2.5,0)", "ROUND(1234.567,-2)",
        "ROUNDUP(3.14159,3)", "ROUNDUP(-3.1,0)", "ROUNDDOWN(-3.9,0)", "ROUNDDOWN(2.999,2)",
        "MROUND(10,3)", "MROUND(-10,-3)", "MROUND(5,-2)", "INT(-3.5)", "INT(3.99)",
        "TRUNC(-3.99)", "TRUNC(3.14159,2)", "MOD(10,3)", "MOD(-10,3)", "MOD(10,-3)",
        "MOD(5,0)", "ABS(-4.5)", "SIGN(-0.1)", "SIGN(0)", "CEILING(4.3,2)",
        "CEILING(-4.3,-2)", "CEILING(4.3,0.5)", "FLOOR(4.7,2)", "FLOOR(-4.7,-2)",
        "FLOOR(1.58,0.1)", "POWER(2,10)", "POWER(0,0)", "2^-1", "SQRT(16)", "SQRT(-1)",
        "EXP(1)", "LN(10)", "LN(0)", "LOG(100)", "LOG(8,2)", "LOG10(1000)", "PI()",
        "SUBTOTAL(9,D1:D5)", "SUBTOTAL(1,D1:D5)", "SUBTOTAL(4,D1:D5)", "SUBTOTAL(3,D1:E5)",
        "1/0", "0.1+0.2", "1E+300*1E+300", "-2^2", "10%", "\"3\"+\"4\"", "\"a\"+1",
        "TRUE+TRUE", "D4+G1",
    ],
    "logic": [
        "IF(D1>5,\"big\",\"small\")", "IF(D4,\"t\",\"f\")", "IF(E1,1,2)", "IF(FALSE,1)",
        "IF(TRUE,,1)", "IFS(D1>100,\"a\",D1>5,\"b\")", "IFS(FALSE,1)", "IFERROR(1/0,\"div\")",
        "IFERROR(5,\"no\")", "IFNA(H5+NA(),\"na\")", "IFNA(1/0,\"na\")", "AND(D1:D2)",
        "AND(TRUE,D4)", "AND(E1:E2)", "OR(D4,F2)", "OR(FALSE,0)", "NOT(D4)", "NOT(\"x\")",
        "XOR(TRUE,TRUE,TRUE)", "XOR(D1:D3)", "TRUE()", "FALSE()",
        "SWITCH(D1,10,\"ten\",20,\"twenty\",\"other\")", "SWITCH(3,1,\"a\")",
        "CHOOSE(2,\"a\",\"b\",\"c\")", "CHOOSE(4,\"a\",\"b\")", "SUM(CHOOSE(1,D1:D2,D3))",
        "D1=10", "E1=\"APPLE\"", "E1<\"b\"", "1<\"a\"", "\"z\"<TRUE", "FALSE<TRUE",
        "G1=0", "G1=\"\"", "G1<>FALSE", "ISBLANK(G1)", "ISBLANK(G2)", "ISNUMBER(D1)",
        "ISNUMBER(E4)", "ISTEXT(E1)", "ISNONTEXT(G1)", "ISLOGICAL(F1)", "ISERROR(1/0)",
        "ISERR(NA())", "ISNA(NA())", "ISREF(D1)", "ISREF(5)", "ISEVEN(4.5)", "ISODD(-3)",
        "ERROR.TYPE(1/0)", "ERROR.TYPE(NA())", "TYPE(D1)", "TYPE(E1)", "TYPE(F1)",
        "TYPE(1/0)", "TYPE({1,2})", "NA()",
    ],
    "text": [
        "TEXT(1234.567,\"0.00\")", "TEXT(1234.567,\"#,##0\")", "TEXT(-1234.5,\"#,##0.00\")",
        "TEXT(0.256,\"0.0%\")", "TEXT(12,\"000\")", "TEXT(3.5,\"# ?/?\")",
        "TEXT(45292,\"yyyy年m月d日\")", "TEXT(45322.75,\"hh:mm\")", "TEXT(1.5,\"[h]:mm\")",
        "TEXT(45292,\"aaaa\")", "TEXT(45292,\"aaa\")", "TEXT(45292,\"yyyy-mm-dd\")",
        "TEXT(45322.75,\"h:mm AM/PM\")", "TEXT(45322.75,\"mm/dd/yy hh:mm:ss\")",
        "TEXT(-5,\"0.00;[Red](0.00)\")", "TEXT(0,\"0;-0;\"\"zero\"\"\")",
        "TEXT(1234567,\"0.00E+00\")", "TEXT(\"abc\",\"@\")", "TEXT(0.5,\"General\")",
        "TEXT(45292,\"dddd\")", "TEXT(45292,\"mmm\")", "TEXT(2.25,\"[mm]:ss\")",
        "TEXT(45292,\"ddd\")", "TEXT(45292,\"mmmm\")", "TEXT(45322.25,\"上午/下午 h:mm\")",
        "TEXT(0.75,\"# ??/??\")", "TEXT(-2.125,\"?/?\")",
        "LEFT(\"中文abc\",2)", "LEFT(\"abc\")", "RIGHT(\"abc\",5)", "MID(\"考勤月報表\",2,2)",
        "MID(\"abc\",5,1)", "LEN(\"中文abc\")", "LEN(D2)", "LENB(\"中文abc\")",
        "LEFTB(\"中文abc\",2)", "MIDB(\"ab中文\",3,2)", "FIND(\"b\",\"abcb\",3)",
        "FIND(\"B\",\"abc\")", "SEARCH(\"B\",\"abc\")", "SEARCH(\"a?c\",\"xxabc\")",
        "SUBSTITUTE(\"a-b-c\",\"-\",\"+\")", "SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)",
        "REPLACE(\"abcdef\",2,3,\"X\")", "TRIM(\"  a   b  \")", "UPPER(\"abc\")",
        "LOWER(\"ABC\")", "PROPER(\"hello wORLD\")", "CONCATENATE(\"a\",1,TRUE)",
        "CONCAT(D1:E2)", "TEXTJOIN(\",\",TRUE,E1:E5)", "TEXTJOIN(\"-\",FALSE,\"a\",G1,\"b\")",
        "REPT(\"ab\",3)", "VALUE(\"1,234.5\")", "VALUE(\"12%\")", "VALUE(\"abc\")",
        "VALUE(\"2024-01-31\")", "FIXED(1234.567,1)", "FIXED(1234.567,-2,TRUE)", "CHAR(65)",
        "CODE(\"A\")", "EXACT(\"a\",\"A\")", "T(E1)", "T(D1)", "N(D1)", "N(E1)", "N(F1)",
        "NUMBERVALUE(\"1.234,5\",\",\",\".\")", "\"a\"&1.5&TRUE", "D2&\"\"", "1/3&\"\"",
    ],
    "dates": [
        "DATE(2024,2,29)", "DATE(2024,13,1)", "DATE(2024,1,0)", "DATE(1900,2,29)",
        "DATE(1900,3,1)", "DATE(99,1,1)", "DATE(2024,-1,15)", "TIME(25,30,0)", "TIME(8,90,30)",
        "YEAR(H1)", "MONTH(H2)", "DAY(H3)", "DAY(60)", "MONTH(60)", "HOUR(H2)", "MINUTE(0.5104)",
        "SECOND(0.51041)", "WEEKDAY(H1)", "WEEKDAY(H1,2)", "WEEKDAY(H1,3)", "WEEKDAY(H3,11)",
        "WEEKNUM(H2)", "WEEKNUM(H2,2)", "ISOWEEKNUM(45292)", "ISOWEEKNUM(45657)",
        "EDATE(45322,1)", "EDATE(45351,-12)", "EOMONTH(45292,1)", "EOMONTH(45351,0)",
        "DATEDIF(45292,45383,\"m\")", "DATEDIF(45292,45383,\"d\")", "DATEDIF(40000,45383,\"y\")",
        "DATEDIF(45322,45383,\"md\")", "DATEDIF(40000,45383,\"ym\")", "DATEDIF(40000,45383,\"yd\")",
        "DAYS(45383,45292)", "DAYS360(45292,45383)", "DAYS360(45322,45351)",
        "NETWORKDAYS(45292,45322)", "NETWORKDAYS(45292,45322,45293)",
        "NETWORKDAYS.INTL(45292,45322,11)", "NETWORKDAYS.INTL(45292,45322,\"0000011\")",
        "WORKDAY(45292,10)", "WORKDAY(45292,-5)", "WORKDAY.INTL(45292,10,7)",
        "DATEVALUE(\"2024-01-31\")", "DATEVALUE(\"2024/2/29\")", "TIMEVALUE(\"18:30\")",
        "TIMEVALUE(\"6:30 PM\")", "H2-H1", "H1+0.5", "\"2024-01-31\"+1",
    ],
    "lookup": [
        "VLOOKUP(\"cherry\",E1:H5,2,FALSE)", "VLOOKUP(\"CHERRY\",E1:H5,4,0)",
        "VLOOKUP(\"app*\",E1:H5,4,FALSE)", "VLOOKUP(15,D1:E5,2)", "VLOOKUP(\"zz\",E1:F5,2,0)",
        "VLOOKUP(\"apple\",E1:F5,3,0)", "HLOOKUP(20.5,D1:E5,2,FALSE)", "LOOKUP(15,{10,20},{\"a\",\"b\"})",
        "LOOKUP(7,K1:K5,L1:L5)", "INDEX(D1:H5,2,2)", "INDEX(D1:D5,3)", "INDEX(D1:H1,4)",
        "SUM(INDEX(D1:H5,0,1))", "INDEX({1,2;3,4},2,1)", "MATCH(20.5,D1:D5,0)",
        "MATCH(\"ban*\",E1:E5,0)", "MATCH(6,K1:K5)", "MATCH(6,K1:K5,1)", "MATCH(100,K1:K5)",
        "MATCH(0,K1:K5)", "SUM(OFFSET(D1,1,0,3,1))", "OFFSET(D1,2,1)", "ROWS(D1:H5)",
        "COLUMNS(D1:H5)", "ROW(D3)", "ROW()", "COLUMN(F1)", "COLUMN()", "ADDRESS(2,3)",
        "ADDRESS(2,3,4)", "ADDRESS(2,3,1,FALSE)", "ADDRESS(1,1,1,TRUE,\"My Sheet\")",
        "INDIRECT(\"D2\")", "SUM(INDIRECT(\"D1:D3\"))", "INDIRECT(\"R2C4\",FALSE)",
        "INDIRECT(\"math!D1\")", "SUM(lookup!D1:D2)", "SUM(D:D)", "SUM(1:1)",
    ],
}

SORTED = [(1, "one"), (3, "three"), (5, "five"), (7, "seven"), (9, "nine")]

ARRAYS = [
    ("SUM(D1:D5*H1:H5)", "A%d"), ("SUM(IF(D1:D5>5,D1:D5))", "A%d"),
    ("MAX(LEN(E1:E5))", "A%d"), ("SUM((D1:D5>0)*1)", "A%d"),
    ("COUNT(IF(E1:E5=\"apple\",D1:D5))", "A%d"), ("SUM(IF(ISNUMBER(G1:G5),G1:G5,0))", "A%d"),
    ("SUM(D1:D3*{1;2;3})", "A%d"), ("AVERAGE(IF(D1:D5<>0,D1:D5))", "A%d"),
]

# Functions this LibreOffice does not have, beside formulas of the functions it has that give
# the same: column A the equivalent (calculated), column B the newer formula (text only).
NEWER_PAIRS = [
    ("INDEX(D1:D5,MATCH(\"cherry\",E1:E5,0))", "XLOOKUP(\"cherry\",E1:E5,D1:D5)"),
    ("IFERROR(INDEX(D1:D5,MATCH(\"no\",E1:E5,0)),\"none\")",
     "XLOOKUP(\"no\",E1:E5,D1:D5,\"none\")"),
    ("LOOKUP(6,K1:K5,L1:L5)", "XLOOKUP(6,K1:K5,L1:L5,,-1)"),
    ("INDEX(L1:L5,MATCH(6,K1:K5)+1)", "XLOOKUP(6,K1:K5,L1:L5,,1)"),
    ("INDEX(D1:D5,5)", "XLOOKUP(\"apple*\",E1:E5,D1:D5,,2,-1)"),
    ("NA()", "XLOOKUP(\"zz\",E1:E5,D1:D5)"),
    ("MATCH(\"apple\",E1:E5,0)", "XMATCH(\"apple\",E1:E5)"),
    ("MATCH(4,K1:K5,1)", "XMATCH(4,K1:K5,-1)"),
    ("MATCH(4,K1:K5,1)+1", "XMATCH(4,K1:K5,1)"),
    ("SUM(INDEX(D1:D5,MATCH(\"Banana\",E1:E5,0)):D5)", "SUM(XLOOKUP(\"banana\",E1:E5,D1:D5):D5)"),
]


# Functions newer than the file format travel with this prefix in .xlsx.
NEWER = ("MAXIFS", "MINIFS", "IFS", "IFNA", "XOR", "SWITCH", "CONCAT", "TEXTJOIN",
         "NUMBERVALUE", "ISOWEEKNUM", "DAYS")


def prefixed(case):
    import re
    return re.sub(r"\b(%s)\(" % "|".join(n.replace(".", "\\.") for n in NEWER),
                  lambda m: "_xlfn." + m.group(1) + "(", case)


def fill_data(ws):
    """The data every sheet can refer to: DATA in D:H, SORTED in K:L."""
    for r, row in enumerate(DATA, 1):
        for c, v in enumerate(row, 4):
            if v is not None:
                ws.cell(row=r, column=c, value=v)
    for r, (k, v) in enumerate(SORTED, 1):
        ws.cell(row=r, column=11, value=k)
        ws.cell(row=r, column=12, value=v)


def build(path):
    book = openpyxl.Workbook()
    book.remove(book.active)
    for family, cases in FAMILIES.items():
        ws = book.create_sheet(family)
        fill_data(ws)
        for r, case in enumerate(cases, 1):
            ws.cell(row=r, column=1, value="=" + prefixed(case))
            ws.cell(row=r, column=2, value=case)
    # Array formulas (the area they span in the second field).
    ws = book.create_sheet("arrays")
    fill_data(ws)
    for r, (case, area) in enumerate(ARRAYS, 1):
        ws.cell(row=r, column=1, value="=" + case)
        ws.formula_attributes["A%d" % r] = {"t": "array", "ref": area % r}
        ws.cell(row=r, column=2, value=case)
    ws = book.create_sheet("newer")
    fill_data(ws)
    for r, (same, newer) in enumerate(NEWER_PAIRS, 1):
        ws.cell(row=r, column=1, value="=" + same)
        ws.cell(row=r, column=2, value=newer)
    book.save(path)


def build_1904(path):
    book = openpyxl.Workbook()
    book.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    ws = book.active
    ws.title = "dates"
    cases = ["DATE(2024,1,1)", "DATE(1904,1,1)", "YEAR(0)", "DAY(59)", "WEEKDAY(0)",
             "EOMONTH(100,1)", "DATEVALUE(\"2024-01-31\")", "TEXT(DATE(2024,2,29),\"yyyy-mm-dd\")",
             "DATE(1903,12,31)"]
    for r, case in enumerate(cases, 1):
        ws.cell(row=r, column=1, value="=" + case)
        ws.cell(row=r, column=2, value=case)
    book.save(path)


def main():
    out = os.path.join(HERE, "fixtures")
    work = tempfile.mkdtemp(prefix="calc-fixtures.")
    try:
        plain = os.path.join(work, "functions.xlsx")
        d1904 = os.path.join(work, "dates1904.xlsx")
        build(plain)
        build_1904(d1904)
        done = lo_recalc.recalculate([plain, d1904], work)
        shutil.copy(done[plain], os.path.join(out, "functions_lo.xlsx"))
        shutil.copy(done[d1904], os.path.join(out, "dates1904_lo.xlsx"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
