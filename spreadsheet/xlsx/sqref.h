#pragma once
// Lists of cell areas as worksheet parts write them ("A1:B5 D7"), and the area arithmetic
// that copying, pasting and row edits need for the rules that carry such lists.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/formula/shift.h"
#include "spreadsheet/range.h"

namespace tally::sheet::xlsx {

struct Sqref {
  std::vector<Area> areas;         // in the order written
  std::vector<std::string> other;  // pieces that are no cell area (whole columns), kept as written
  bool Empty() const { return areas.empty() && other.empty(); }
};

// Calls fn on each non-empty space-separated piece of a list's text until fn returns false;
// false when it did.
template <class Fn>
bool EachSqrefPiece(std::string_view text, const Fn& fn) {
  size_t start = 0;
  while (start < text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string_view::npos) space = text.size();
    std::string_view piece = text.substr(start, space - start);
    start = space + 1;
    if (!piece.empty() && !fn(piece)) return false;
  }
  return true;
}

Sqref ParseSqref(std::string_view text);
std::string RenderSqref(const Sqref& list);
std::string RenderArea(const Area& a);

// The parts of the areas inside `clip` / outside `hole`.
std::vector<Area> IntersectAreas(const std::vector<Area>& areas, const Area& clip);
std::vector<Area> SubtractArea(const std::vector<Area>& areas, const Area& hole);
bool Overlaps(const Area& a, const Area& b);
bool Contains(const Area& outer, int32_t row, int32_t column);

// Sorted top to bottom, left to right, with touching areas of the same columns (or rows)
// joined, so repeated pastes of one block keep the list short.
void NormalizeAreas(std::vector<Area>& areas);

// Whether a list's text may cover part of the area (an unreadable piece may), read piece by
// piece without building the list.
bool MayOverlap(std::string_view sqref, const Area& area);
// The leftmost column of a list's text; 0 when a piece cannot be read.
int32_t MinColumnOf(std::string_view sqref);
// Adds areas to the end of a list's text when they all come after its last area (top to
// bottom, left to right), joining that one where they touch; false when they do not.
bool AppendToSqref(std::string& sqref, const std::vector<Area>& added);

// Whether any ref="..." of the text may lie inside the area, read from the text alone:
// parts that grow with every pasted block are parsed only when a paste lands on them.
bool AnyRefInside(std::string_view xml, const Area& area);

// The areas after a row edit; wholly deleted ones leave the list.
std::vector<Area> ShiftAreas(const std::vector<Area>& areas, const formula::RowEdit& edit);

}  // namespace tally::sheet::xlsx
