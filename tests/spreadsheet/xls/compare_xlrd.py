#!/usr/bin/python3
"""Compares two .xls files as xlrd reads them: sheets, cell values and types, merged
areas and, with --styles, the font and fill of every cell, column widths, row heights, cell
notes and hyperlinks.
Prints the differences and exits 1 when there are any."""
import sys
import xlrd


def cell_key(book, sheet, r, c, styles):
    cell = sheet.cell(r, c)
    value = cell.value
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        value = round(value, 9)
    out = [cell.ctype if cell.ctype != xlrd.XL_CELL_BLANK else xlrd.XL_CELL_EMPTY, value]
    if styles:
        # A cell without a record (xlrd pads with -1) looks like the default cell format.
        xf = book.xf_list[cell.xf_index if cell.xf_index >= 0 else 15]
        font = book.font_list[xf.font_index]
        out += [font.name, font.height, font.bold, font.italic, font.colour_index,
                xf.background.pattern_colour_index, xf.background.fill_pattern,
                xf.border.top_line_style, xf.border.bottom_line_style,
                book.format_map[xf.format_key].format_str if xf.format_key in book.format_map else None]
    return out


_formulas = {}


def is_formula(path, sheet, r, c):
    """Whether the cell holds a formula (FORMULA record), from the file's own records."""
    if path not in _formulas:
        _formulas[path] = formula_cells(path)
    return (sheet, r, c) in _formulas[path]


def formula_cells(path):
    """xlrd keeps no formulas: the sheets' FORMULA records are walked instead."""
    import struct
    book = xlrd.open_workbook(path, on_demand=True)
    stream = book.mem
    out = set()
    names = book.sheet_names()
    for index, name in enumerate(names):
        pos = book._sh_abs_posn[index]
        while pos + 4 <= len(stream):
            rtype, size = struct.unpack_from("<HH", stream, pos)
            body = stream[pos + 4:pos + 4 + size]
            pos += 4 + size
            if rtype == 0x0006 and size >= 4:
                row, col = struct.unpack_from("<HH", body, 0)
                out.add((name, row, col))
            if rtype == 0x000A:
                break
    return out


def default_look(book):
    xf = book.xf_list[15]
    font = book.font_list[xf.font_index]
    return [font.name, font.height, font.bold, font.italic, font.colour_index,
            xf.background.pattern_colour_index, xf.background.fill_pattern,
            xf.border.top_line_style, xf.border.bottom_line_style,
            book.format_map[xf.format_key].format_str if xf.format_key in book.format_map else None]


def compare(a_path, b_path, styles):
    kw = {"formatting_info": True} if styles else {}
    a = xlrd.open_workbook(a_path, **kw)
    b = xlrd.open_workbook(b_path, **kw)
    diffs = []
    if a.sheet_names() != b.sheet_names():
        diffs.append("sheet names %r != %r" % (a.sheet_names(), b.sheet_names()))
        return diffs
    for sa, sb in zip(a.sheets(), b.sheets()):
        rows = max(sa.nrows, sb.nrows)
        cols = max(sa.ncols, sb.ncols)
        for r in range(rows):
            for c in range(cols):
                ka = cell_key(a, sa, r, c, styles) if r < sa.nrows and c < sa.ncols else None
                kb = cell_key(b, sb, r, c, styles) if r < sb.nrows and c < sb.ncols else None
                # Outside the used range a cell is empty in the default format; an empty
                # cell's format (the borders of a template's blank cells) counts too.
                ka = ka or [0, ""] + (default_look(a) if styles else [])
                kb = kb or [0, ""] + (default_look(b) if styles else [])
                if not styles:
                    ka, kb = ka[:2], kb[:2]
                # A writer that calculates nothing (xlwt) stores an empty text with every
                # formula; the copy holds the calculated result instead.
                if ka[:2] == [xlrd.XL_CELL_TEXT, ""] and kb[0] in (
                        xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_TEXT, xlrd.XL_CELL_BOOLEAN) and \
                        ka[2:] == kb[2:] and is_formula(a_path, sa.name, r, c):
                    continue
                if ka != kb:
                    diffs.append("%s!%s: %r != %r" % (sa.name, xlrd.cellname(r, c), ka, kb))
        if styles:
            if sorted(sa.merged_cells) != sorted(sb.merged_cells):
                diffs.append("%s: merged %r != %r" % (sa.name, sa.merged_cells, sb.merged_cells))
            for c in range(cols):
                wa = sa.colinfo_map[c].width if c in sa.colinfo_map else None
                wb = sb.colinfo_map[c].width if c in sb.colinfo_map else None
                if wa != wb:
                    diffs.append("%s: column %d width %r != %r" % (sa.name, c, wa, wb))
            # Rows past the last cell count too: a ROW record alone gives a row its height.
            for r in sorted(set(range(rows)) | set(sa.rowinfo_map)):
                ha = sa.rowinfo_map[r].height if r in sa.rowinfo_map else None
                hb = sb.rowinfo_map[r].height if r in sb.rowinfo_map else None
                if ha != hb and ha is not None:
                    diffs.append("%s: row %d height %r != %r" % (sa.name, r, ha, hb))
            notes_a = {k: n.text for k, n in sa.cell_note_map.items()}
            notes_b = {k: n.text for k, n in sb.cell_note_map.items()}
            if notes_a != notes_b:
                diffs.append("%s: notes %r != %r" % (sa.name, sorted(notes_a.items())[:3],
                                                     sorted(notes_b.items())[:3]))
            links_a = sorted(link_key(h) for h in sa.hyperlink_list)
            links_b = sorted(link_key(h) for h in sb.hyperlink_list)
            if links_a != links_b:
                diffs.append("%s: links %r != %r" % (sa.name, links_a[:3], links_b[:3]))
    return diffs


def link_key(h):
    return (h.frowx, h.lrowx, h.fcolx, h.lcolx, h.type, h.url_or_path, h.desc, h.textmark)


def main():
    args = [x for x in sys.argv[1:] if not x.startswith("--")]
    styles = "--styles" in sys.argv
    diffs = compare(args[0], args[1], styles)
    for d in diffs[:40]:
        print(d)
    if len(diffs) > 40:
        print("... %d differences" % len(diffs))
    sys.exit(1 if diffs else 0)


if __name__ == "__main__":
    main()
