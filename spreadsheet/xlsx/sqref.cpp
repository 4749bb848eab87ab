/*
 * Turns the text of a cell-area list into rectangles and back, and does the rectangle arithmetic
 * on them. Bounds are 1-based and inclusive on both ends, which the "+ 1" and "- 1" steps below
 * rely on. Plain pieces go through a quick reader, and what it refuses goes to the general address
 * parser. The queries that work on raw text share a piece-by-piece walk that stops early, and they
 * answer cautiously when a piece cannot be read.
 */
#include "spreadsheet/xlsx/sqref.h"

#include <algorithm>
#include <tuple>

#include "automation/error.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/worksheet.h"

namespace tally::sheet::xlsx {

namespace {

// "B7" or "$B$7" at the start of s; advances past it. The common pieces of long lists are
// read here, without the general address parser.
bool CellAt(std::string_view& s, int32_t* row, int32_t* column) {
  size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  int64_t c = 0;
  size_t letters = i;
  // Three letters at most, so "ABCD1" stops at the D and fails for want of a digit. "AB" gives 1 *
  // 26 + 2 = 28.
  while (i < s.size() && s[i] >= 'A' && s[i] <= 'Z' && i - letters < 3)
    c = c * 26 + (s[i++] - 'A' + 1);
  if (i == letters) return false;
  if (i < s.size() && s[i] == '$') ++i;
  int64_t r = 0;
  size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - digits < 8) r = r * 10 + (s[i++] - '0');
  // The digit cap keeps r far from overflow, and the limits are checked before the narrowing
  // casts. Row 0 is refused here.
  if (i == digits || r < 1 || r > formula::kMaxRowsXlsx || c > formula::kMaxColumnsXlsx)
    return false;
  *row = static_cast<int32_t>(r);
  *column = static_cast<int32_t>(c);
  // The text and the outputs change only on success.
  s.remove_prefix(i);
  return true;
}

// Succeeds only when the whole piece is one cell or two joined by a colon. Corners may come in any
// order: "D7:B2" gives rows 2 to 7, columns 2 to 4.
bool QuickArea(std::string_view s, Area* a) {
  int32_t r1, c1, r2, c2;
  if (!CellAt(s, &r1, &c1)) return false;
  if (s.empty()) {
    *a = {r1, c1, r1, c1};
    return true;
  }
  if (s[0] != ':') return false;
  s.remove_prefix(1);
  if (!CellAt(s, &r2, &c2) || !s.empty()) return false;
  *a = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  return true;
}

}  // namespace

Sqref ParseSqref(std::string_view text) {
  Sqref out;
  EachSqrefPiece(text, [&](std::string_view piece) {
    Area quick;
    if (QuickArea(piece, &quick)) {
      out.areas.push_back(quick);
      return true;
    }
    RangeKind kind = RangeKind::Cells;
    try {
      Area a = ParseAddress(piece, &kind, formula::kMaxRowsXlsx, formula::kMaxColumnsXlsx);
      // RenderArea can write only corners with row numbers, so whole columns keep their text
      // instead, as do pieces the parser throws on.
      if (kind != RangeKind::Columns) {
        out.areas.push_back(a);
        return true;
      }
    } catch (const Error&) {
    }
    out.other.emplace_back(piece);
    return true;
  });
  return out;
}

std::string RenderArea(const Area& a) {
  std::string out = formula::ColumnLetters(a.firstColumn) + std::to_string(a.firstRow);
  if (a.firstRow != a.lastRow || a.firstColumn != a.lastColumn)
    out += ":" + formula::ColumnLetters(a.lastColumn) + std::to_string(a.lastRow);
  return out;
}

std::string RenderSqref(const Sqref& list) {
  std::string out;
  // Areas come before the other pieces, so "A:A B2" is written back as "B2 A:A".
  for (const Area& a : list.areas) {
    if (!out.empty()) out += ' ';
    out += RenderArea(a);
  }
  for (const std::string& o : list.other) {
    if (!out.empty()) out += ' ';
    out += o;
  }
  return out;
}

bool Overlaps(const Area& a, const Area& b) {
  // Sharing one cell is enough, while areas that merely touch, such as rows 1-3 and 4-6, do not
  // overlap.
  return a.firstRow <= b.lastRow && b.firstRow <= a.lastRow && a.firstColumn <= b.lastColumn &&
         b.firstColumn <= a.lastColumn;
}

bool Contains(const Area& outer, int32_t row, int32_t column) {
  return row >= outer.firstRow && row <= outer.lastRow && column >= outer.firstColumn &&
         column <= outer.lastColumn;
}

std::vector<Area> IntersectAreas(const std::vector<Area>& areas, const Area& clip) {
  std::vector<Area> out;
  // Without the overlap test the max/min corners of separate areas would form an inverted
  // rectangle.
  for (const Area& a : areas)
    if (Overlaps(a, clip))
      out.push_back({std::max(a.firstRow, clip.firstRow), std::max(a.firstColumn, clip.firstColumn),
                     std::min(a.lastRow, clip.lastRow), std::min(a.lastColumn, clip.lastColumn)});
  return out;
}

std::vector<Area> SubtractArea(const std::vector<Area>& areas, const Area& hole) {
  std::vector<Area> out;
  // A1:D4 less B2:C3 gives A1:D1, A4:D4, A2:A3 and D2:D3. An area wholly under the hole adds
  // nothing.
  for (const Area& a : areas) {
    if (!Overlaps(a, hole)) {
      out.push_back(a);
      continue;
    }
    // Bands above and below the hole, then the pieces left and right of it.
    if (a.firstRow < hole.firstRow)
      out.push_back({a.firstRow, a.firstColumn, hole.firstRow - 1, a.lastColumn});
    if (a.lastRow > hole.lastRow)
      out.push_back({hole.lastRow + 1, a.firstColumn, a.lastRow, a.lastColumn});
    // The side pieces span only the rows shared with the hole, so they do not repeat cells of the
    // bands.
    int32_t top = std::max(a.firstRow, hole.firstRow), bottom = std::min(a.lastRow, hole.lastRow);
    if (a.firstColumn < hole.firstColumn)
      out.push_back({top, a.firstColumn, bottom, hole.firstColumn - 1});
    if (a.lastColumn > hole.lastColumn)
      out.push_back({top, hole.lastColumn + 1, bottom, a.lastColumn});
  }
  return out;
}

void NormalizeAreas(std::vector<Area>& areas) {
  // One pass joining areas stacked in the same columns, one joining areas side by side in
  // the same rows; sorting first keeps each pass linear.
  auto join = [&](auto key, auto touches, auto merge) {
    std::sort(areas.begin(), areas.end(),
              [&](const Area& a, const Area& b) { return key(a) < key(b); });
    std::vector<Area> out;
    // Each area is compared only with the last one kept, so the sort key must bring areas that can
    // join next to each other.
    for (const Area& a : areas) {
      if (!out.empty() && touches(out.back(), a))
        merge(out.back(), a);
      else
        out.push_back(a);
    }
    areas.swap(out);
  };
  // A1:A2, A3:A4 and B1:B4 become A1:A4 and B1:B4 here, then A1:B4 in the second pass. Duplicates
  // merge too, but areas that overlap with different columns and rows stay apart.
  join([](const Area& a) { return std::tuple(a.firstColumn, a.lastColumn, a.firstRow); },
       [](const Area& a, const Area& b) {
         return a.firstColumn == b.firstColumn && a.lastColumn == b.lastColumn &&
                b.firstRow <= a.lastRow + 1;
       },
       [](Area& a, const Area& b) { a.lastRow = std::max(a.lastRow, b.lastRow); });
  join([](const Area& a) { return std::tuple(a.firstRow, a.lastRow, a.firstColumn); },
       [](const Area& a, const Area& b) {
         return a.firstRow == b.firstRow && a.lastRow == b.lastRow &&
                b.firstColumn <= a.lastColumn + 1;
       },
       [](Area& a, const Area& b) { a.lastColumn = std::max(a.lastColumn, b.lastColumn); });
  std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) {
    return std::tuple(a.firstRow, a.firstColumn) < std::tuple(b.firstRow, b.firstColumn);
  });
}

// False when fn stops the walk or when a piece yields no area, as whole columns do. Callers cannot
// tell the two apart.
template <class Fn>
bool EachPiece(std::string_view text, const Fn& fn) {
  return EachSqrefPiece(text, [&](std::string_view piece) {
    Area a;
    if (!QuickArea(piece, &a)) {
      Sqref s = ParseSqref(piece);
      if (s.areas.empty()) return false;
      a = s.areas.front();
    }
    return bool(fn(a));
  });
}

bool MayOverlap(std::string_view sqref, const Area& area) {
  bool overlap = false;
  // A false walk means an overlap was found or a piece was unreadable, and both count as a
  // possible overlap.
  if (!EachPiece(sqref, [&](const Area& a) { return !(overlap = Overlaps(a, area)); })) return true;
  return overlap;
}

int32_t MinColumnOf(std::string_view sqref) {
  // An empty list returns this start value, one past the last column.
  int32_t min = formula::kMaxColumnsXlsx + 1;
  if (!EachPiece(sqref, [&](const Area& a) {
        min = std::min(min, a.firstColumn);
        return true;
      }))
    return 0;
  return min;
}

bool AppendToSqref(std::string& sqref, const std::vector<Area>& added) {
  size_t lastStart = sqref.rfind(' ');
  lastStart = lastStart == std::string::npos ? 0 : lastStart + 1;
  Area last;
  // A trailing space leaves an empty last piece, which is refused here too.
  if (added.empty() || !QuickArea(std::string_view(sqref).substr(lastStart), &last)) return false;
  auto before = [](const Area& a, const Area& b) {
    return a.firstRow != b.firstRow ? a.firstRow < b.firstRow : a.firstColumn < b.firstColumn;
  };
  Area previous = last;
  for (const Area& a : added) {
    // All checks run before the text is touched, so a refusal leaves it as it was.
    if (!before(previous, a) || Overlaps(last, a)) return false;
    previous = a;
  }
  std::string tail;
  for (const Area& a : added) {
    // last grows as it absorbs areas, so "A1:B2" with A3:B4 and A5:B6 added ends as "A1:B6".
    if (a.firstColumn == last.firstColumn && a.lastColumn == last.lastColumn &&
        a.firstRow == last.lastRow + 1) {
      last.lastRow = a.lastRow;
      continue;
    }
    tail += ' ';
    tail += RenderArea(a);
  }
  sqref.replace(lastStart, std::string::npos, RenderArea(last) + tail);
  return true;
}

bool AnyRefInside(std::string_view xml, const Area& area) {
  // The search text also matches the end of sqref=", so both attributes are tested. A value with
  // no closing quote counts as a hit.
  for (size_t at = xml.find("ref=\""); at != std::string_view::npos;
       at = xml.find("ref=\"", at + 5)) {
    size_t end = xml.find('"', at + 5);
    if (end == std::string_view::npos || MayOverlap(xml.substr(at + 5, end - at - 5), area))
      return true;
  }
  return false;
}

std::vector<Area> ShiftAreas(const std::vector<Area>& areas, const formula::RowEdit& edit) {
  // Dropped areas leave no gap, so positions in the result need not match those in the input.
  std::vector<Area> out;
  for (const Area& a : areas)
    if (auto moved = formula::ShiftArea(a, edit)) out.push_back(*moved);
  return out;
}

}  // namespace tally::sheet::xlsx
