#!/usr/bin/python3
"""Compares two .xlsx files as openpyxl reads them: sheets, values, formulas, styles by cell,
merges, widths, heights, print settings, panes, validations and conditional formats with
their formulas, comments, links.

  xlsx_compare.py ORIGINAL COPY [--values-only]

Exit 0 when they read the same; 1 with the differences listed; 2 when one cannot be read.
--values-only compares sheet names and cell values (for files whose formulas a
spreadsheet program has recalculated).
"""

import datetime
import sys
import warnings

warnings.simplefilter("ignore")
import openpyxl  # noqa: E402


def color(c):
    return None if c is None else (c.type, c.value, round(c.tint or 0, 6))


def style_of(cell):
    f, fill, b, a = cell.font, cell.fill, cell.border, cell.alignment
    side = lambda s: (s.style, color(s.color)) if s is not None else None  # noqa: E731
    return ("font", f.name, f.sz, f.b, f.i, f.u, f.strike, color(f.color),
            "fill", fill.fill_type, color(getattr(fill, "fgColor", None)),
            "border", side(b.left), side(b.right), side(b.top), side(b.bottom),
            "format", cell.number_format,
            "align", a.horizontal, a.vertical, a.wrap_text, a.textRotation, a.indent)


def value_of(v):
    if isinstance(v, datetime.time):
        v = (v.hour * 3600 + v.minute * 60 + v.second + v.microsecond / 1e6) / 86400.0
    if isinstance(v, float) and v.is_integer():
        return int(v)
    return v


def describe(path, values_only, data_only=False):
    wb = openpyxl.load_workbook(path, data_only=data_only)
    out = {"sheets": wb.sheetnames, "active": wb.active.title if wb.active else None}
    names = {}
    for name, dn in getattr(wb.defined_names, "items", lambda: [])():
        names[name] = dn.attr_text
    if not values_only:
        out["names"] = names
    for ws in wb.worksheets:
        d = {}
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and (values_only or not c.has_style):
                    continue
                cells[c.coordinate] = value_of(c.value) if values_only else (
                    value_of(c.value), style_of(c))
        d["cells"] = cells
        if not values_only:
            d["merged"] = sorted(str(m) for m in ws.merged_cells.ranges)
            d["widths"] = {k: v.width for k, v in ws.column_dimensions.items()
                           if v.customWidth or v.width not in (None, 13)}
            d["hidden_cols"] = sorted(k for k, v in ws.column_dimensions.items() if v.hidden)
            d["heights"] = {k: v.height for k, v in ws.row_dimensions.items()
                            if v.height is not None}
            d["hidden_rows"] = sorted(k for k, v in ws.row_dimensions.items() if v.hidden)
            d["print_area"] = ws.print_area
            d["print_titles"] = tuple((t or "").replace("$", "")
                                      for t in (ws.print_title_rows, ws.print_title_cols))
            ps = ws.page_setup
            d["page_setup"] = (ps.paperSize, ps.orientation, ps.horizontalDpi, ps.scale,
                               ps.fitToWidth, ps.fitToHeight)
            m = ws.page_margins
            d["margins"] = (m.left, m.right, m.top, m.bottom, m.header, m.footer)
            d["header_footer"] = (ws.oddHeader.center.text, ws.oddHeader.left.text,
                                  ws.oddHeader.right.text, ws.oddFooter.center.text,
                                  ws.oddFooter.left.text, ws.oddFooter.right.text)
            d["row_breaks"] = [b.id for b in ws.row_breaks.brk]
            d["col_breaks"] = [b.id for b in ws.col_breaks.brk]
            d["freeze"] = ws.freeze_panes
            d["validations"] = sorted((str(v.sqref), v.type, v.formula1, v.formula2)
                                      for v in ws.data_validations.dataValidation)
            d["conditional"] = sorted(
                (str(r.sqref), [(rule.type, rule.operator, list(rule.formula or []))
                                for rule in r.rules])
                for r in ws.conditional_formatting)
            d["comments"] = sorted((c.coordinate, c.comment.text) for row in ws.iter_rows()
                                   for c in row if c.comment)
            d["links"] = sorted((c.coordinate, c.hyperlink.target, c.hyperlink.location)
                                for row in ws.iter_rows() for c in row if c.hyperlink)
            d["state"] = ws.sheet_state
        out[ws.title] = d
    return out


def diff(a, b, path, problems):
    if isinstance(a, dict) and isinstance(b, dict):
        for k in sorted(set(a) | set(b), key=str):
            if k not in a:
                problems.append("%s.%s: only in the copy: %r" % (path, k, b[k]))
            elif k not in b:
                problems.append("%s.%s: missing in the copy (was %r)" % (path, k, a[k]))
            else:
                diff(a[k], b[k], "%s.%s" % (path, k), problems)
    elif a != b:
        problems.append("%s: %r != %r" % (path, a, b))


def main(argv):
    values_only = "--values-only" in argv
    args = [a for a in argv if not a.startswith("--")]
    if len(args) != 2:
        print(__doc__)
        return 2
    try:
        a = describe(args[0], values_only)
        b = describe(args[1], values_only)
    except Exception as e:  # noqa: BLE001 - any reader failure is a result here
        print("cannot read: %s: %s" % (type(e).__name__, e))
        return 2
    problems = []
    diff(a, b, "book", problems)
    for p in problems[:40]:
        print(p)
    if len(problems) > 40:
        print("... %d more" % (len(problems) - 40))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
