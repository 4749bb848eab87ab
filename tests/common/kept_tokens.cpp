#include "tests/common/kept_tokens.h"

#include <gtest/gtest.h>

#include "spreadsheet/xls/xls_extras.h"

namespace tally::testing {

void PutUntranslatableFormula(sheet::BookData& book, sheet::SheetData& sheet, int32_t row,
                              int32_t column) {
  auto* extras = dynamic_cast<sheet::xls::XlsBookExtras*>(book.extras.get());
  ASSERT_NE(extras, nullptr) << "not read from .xls";
  extras->formulaTokens["LATER"] =
      sheet::xls::TokenBytes{{0x1E, 2, 0, 0x18, 0x55, 0, 0, 0, 0, 0x03}, {}};
  sheet::Cell& cell = sheet.CellAt(row, column);
  cell.kind = sheet::CellKind::Formula;
  cell.formula = sheet::MakeFormula("LATER");
  cell.result = sheet::CellKind::Number;
  cell.number = 7;
}

}  // namespace tally::testing
