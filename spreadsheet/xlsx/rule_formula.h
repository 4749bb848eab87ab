#pragma once
// Formulas of conditional formats and validations. Their relative references count from the
// rule's anchor, the top-left cell of its first area, as a cell formula counts from its cell;
// absolute references name fixed cells.

#include <cstdint>
#include <string>
#include <string_view>

#include "spreadsheet/formula/shift.h"

namespace tally::sheet::xlsx {

// The formula once its anchor moved by (rows, columns): relative parts move along. With an
// edit, absolute rows of the rule's own sheet follow the inserted or deleted rows, as cell
// formulas do. A text that cannot be read is returned as it is.
std::string MoveRuleFormula(std::string_view text, int32_t rows, int32_t columns,
                            const formula::RowEdit* edit);

}  // namespace tally::sheet::xlsx
