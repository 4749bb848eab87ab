#pragma once
// BIFF8 formula tokens (reverse Polish) to A1 text without the leading "=".

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The base token of a ptg: the reference classes (0x20-0x7F) fold onto 0x20-0x3F.
inline uint8_t BaseToken(uint8_t ptg) {
  return ptg >= 0x20 && ptg < 0x80 ? uint8_t((ptg & 0x1F) | 0x20) : ptg;
}
// Bytes the token at tokens[i] takes, ptg included; nullopt for a token this does not size
// (0x01, 0x02, unknown ones) or a string or attribute whose length bytes are cut off. The
// token itself may still run past the end: callers check.
std::optional<size_t> TokenSize(std::span<const uint8_t> tokens, size_t i);

// 0-based column to letters: 0 -> "A".
std::string ZeroBasedColumnLetters(int32_t column);
// Quotes a sheet name for use in front of "!" when it is not a plain identifier.
std::string QuoteSheetName(const std::string& name);
// The text of a BIFF error code ("#REF!" for 0x17); nullptr for a code BIFF8 does not define.
const char* ErrorText(uint8_t code);
// Shortest text that reads back as the same double.
std::string NumberText(double value);

}  // namespace tally::sheet::xls
