/*
 * Turns a column number into spreadsheet letters, bare or in brackets.
 */
#include "summary/column_alias.h"

namespace tally::summary {

std::string ColumnAlias(int32_t column) {
  if (column < 1 || column > 256) column = 256;
  std::string letters;
  // 256 gives 'I' (255 / 26 = 9) and 'V' (255 % 26 = 21), so two letters are enough.
  if (column > 26) letters += static_cast<char>('A' + (column - 1) / 26 - 1);
  letters += static_cast<char>('A' + (column - 1) % 26);
  return letters;
}

std::string QuotedColumnAlias(int32_t column) {
  return "[" + ColumnAlias(column) + "]";
}

}  // namespace tally::summary
