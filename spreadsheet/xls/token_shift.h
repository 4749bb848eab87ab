#pragma once
// The absolute row references of a conditional format's or validation's formulas follow row
// edits, without decoding them. Their relative parts are offsets from the cell the rule is
// applied to (as spreadsheets read them, whatever the token), so they never change.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "spreadsheet/xls/kept_ranges.h"

namespace tally::sheet::xls {

// Byte spans of the formulas of a CF or DV record; empty for other records.
std::vector<std::pair<size_t, size_t>> RuleFormulas(const KeptRecord& k);

// Every absolute reference to a row the edit moves follows it; false (tokens untouched) when
// a token is not known.
bool ShiftAbsoluteRows(std::vector<uint8_t>& d, size_t from, size_t to, const RowShift& e);

}  // namespace tally::sheet::xls
