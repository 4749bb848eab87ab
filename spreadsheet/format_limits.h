#pragma once
// Limits a file format sets on what a sheet holds, checked where the user's step adds to a
// sheet, so a step past a limit fails as that step and the save never does.

#include <cstddef>
#include <optional>
#include <string>

#include "spreadsheet/workbook.h"

namespace tally::sheet {

// Page breaks of one direction a sheet of the format holds; nullopt when unlimited.
std::optional<size_t> MaxPageBreaksOf(FileFormat format);
// Characters (UTF-16 units) of text a cell of the format holds; the same for both formats.
std::optional<size_t> MaxCellTextOf(FileFormat format);
// No format holds fewer characters in a cell: a text of no more bytes than this fits any cell
// without being counted. Lowered with the least of the limits above.
inline constexpr size_t kCellTextFitsEveryFormat = 32767;
// Length of text as the formats count it.
size_t Utf16Units(const std::string& text);

}  // namespace tally::sheet
