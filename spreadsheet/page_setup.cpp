#include "spreadsheet/page_setup.h"

#include "automation/error.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/range.h"

namespace tally::sheet {
namespace {

// "a1:$h40" -> "$A$1:$H$40"; several areas joined by commas. Error 1004 when malformed.
std::string NormalizeAreas(const std::string& text, bool rowsOnly, const char* what) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view piece(text.data() + start,
                           (comma == std::string::npos ? text.size() : comma) - start);
    RangeKind kind;
    Area a;
    try {
      a = ParseAddress(piece, &kind, formula::kMaxRowsXlsx, formula::kMaxColumnsXlsx);
    } catch (const Error& e) {
      throw Error(errc::kApplicationDefined, std::string(what) + ": " + e.Description());
    }
    if (!out.empty()) out += ',';
    auto cell = [](int32_t r, int32_t c) {
      return "$" + formula::ColumnLetters(c) + "$" + std::to_string(r);
    };
    if (rowsOnly || kind == RangeKind::Rows) {
      if (kind == RangeKind::Columns)
        throw Error(errc::kApplicationDefined,
                    std::string(what) + ": rows expected, not \"" + std::string(piece) + "\"");
      out += "$" + std::to_string(a.firstRow) + ":$" + std::to_string(a.lastRow);
    } else if (kind == RangeKind::Columns) {
      out +=
          "$" + formula::ColumnLetters(a.firstColumn) + ":$" + formula::ColumnLetters(a.lastColumn);
    } else if (a.firstRow == a.lastRow && a.firstColumn == a.lastColumn) {
      out += cell(a.firstRow, a.firstColumn);
    } else {
      out += cell(a.firstRow, a.firstColumn) + ":" + cell(a.lastRow, a.lastColumn);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

void PageSetup::SetPrintArea(const std::string& address) {
  printArea_ = address.empty() ? std::string() : NormalizeAreas(address, false, "PrintArea");
}

void PageSetup::SetPrintTitleRows(const std::string& rows) {
  printTitleRows_ = rows.empty() ? std::string() : NormalizeAreas(rows, true, "PrintTitleRows");
}

}  // namespace tally::sheet
