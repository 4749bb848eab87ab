#pragma once
// BIFF8 formula tokens (reverse Polish) to A1 text without the leading "=".

#include <cstdint>
#include <span>
#include <string>

#include "spreadsheet/xls/formula_context.h"

namespace tally::sheet::xls {

struct FormulaSite {
  int32_t row = 0;  // 0-based cell the formula belongs to: the base of shared-formula offsets
  int32_t column = 0;
};

// `extra` holds the data that follows the tokens (array constants, area lists).
// XlsError (BadFormula) for a token stream that does not form one expression.
std::string DecodeFormula(std::span<const uint8_t> tokens, std::span<const uint8_t> extra,
                          const FormulaContext& context, FormulaSite site);

// 0-based column to letters: 0 -> "A".
std::string ColumnLetters(int32_t column);
// Quotes a sheet name for use in front of "!" when it is not a plain identifier.
std::string QuoteSheetName(const std::string& name);
// The text of a BIFF error code ("#REF!" for 0x17); nullptr for a code BIFF8 does not define.
const char* ErrorText(uint8_t code);
// Shortest text that reads back as the same double.
std::string NumberText(double value);

}  // namespace tally::sheet::xls
