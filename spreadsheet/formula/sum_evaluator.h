#pragma once
// Cached results for the one kind of formula the report totals use: SUM over plain
// references into the formula's own sheet. Readers that take a file's stored value instead
// of recalculating (xlrd, pandas, openpyxl data_only) then see the total, not 0.

#include <optional>
#include <string_view>

#include "spreadsheet/model.h"

namespace tally::sheet::formula {

// The value of `formula` (A1 text, no "=") when it is exactly SUM(ref, ...) of cells and
// areas of `sheet` with no sheet name, and every referenced cell is a number, text, bool or
// empty; numbers are summed, the rest ignored, as SUM does for references. nullopt for any
// other formula, or when a referenced cell is a formula or an error.
std::optional<double> EvaluateSum(std::string_view formula, const SheetData& sheet);

// Whether a writer gives `cell` (a formula cell) a result of its own: a result read from the
// file stands until the book's values change; array formulas are left alone.
bool WantsComputedResult(const Cell& cell, bool valuesChanged);

}  // namespace tally::sheet::formula
