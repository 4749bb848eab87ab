#pragma once
// A1 formula text to BIFF8 tokens.

#include <cstdint>
#include <string_view>
#include <vector>

#include "spreadsheet/xls/formula_context.h"

namespace tally::sheet::xls {

struct CompiledFormula {
  std::vector<uint8_t> tokens;
  std::vector<uint8_t> extra;  // array constants, written after the tokens
};

enum class FormulaUse { Cell, Name };

// `text` without the leading "=". XlsError (BadFormula) for text the compiler cannot
// express in BIFF8 tokens; (FormatLimit) for references past 65,536 rows or 256 columns.
CompiledFormula CompileFormula(std::string_view text, FormulaContext& context,
                               FormulaUse use = FormulaUse::Cell);

}  // namespace tally::sheet::xls
