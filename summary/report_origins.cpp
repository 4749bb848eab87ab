#include "summary/report_origins.h"

#include <utility>

namespace tally::summary {

void SummaryOrigins::Opened(const std::string& templateSheet) {
  templateSheet_ = templateSheet;
}

void SummaryOrigins::Scanned(std::vector<std::string> fieldTexts) {
  fieldTexts_ = std::move(fieldTexts);
}

std::string SummaryOrigins::FieldText(size_t f) const {
  return f < fieldTexts_.size() ? fieldTexts_[f] : layout_.Fields[f].Name;
}

void SummaryOrigins::Filling(const SummaryLayout& layout, const std::string& renamedTemplate,
                             const std::string& outputSheet) {
  filling_ = true;
  layout_ = layout;
  renamedTemplate_ = renamedTemplate;
  outputSheet_ = outputSheet;
}

std::optional<int32_t> SummaryOrigins::TemplateRow(int32_t outputRow, int32_t column) const {
  const int32_t reference = layout_.ReferenceRow;
  const auto dataRows = static_cast<int32_t>(rowEmployees_.size());
  if (outputRow >= reference && outputRow < reference + dataRows) return std::nullopt;
  // The pattern row gave way to the data rows.
  const int32_t before = outputRow < reference ? outputRow : outputRow - dataRows + 1;
  // The output sheet is a copy of the template sheet with its first 200 rows deleted and
  // the block pasted at the top.
  const bool pasted = before <= layout_.RowCount && column <= layout_.ColumnCount;
  return pasted ? before : before + 200;
}

std::optional<run::CellOrigin> SummaryOrigins::OriginOf(const std::string& sheet, int32_t row,
                                                        int32_t column) const {
  run::CellOrigin origin;
  origin.sheet = templateSheet_;
  origin.column = column;
  if (filling_ && sheet == outputSheet_) {
    if (row == 0) return origin;
    if (std::optional<int32_t> templateRow = TemplateRow(row, column)) {
      origin.row = *templateRow;
      return origin;
    }
    const std::string& employee = rowEmployees_[static_cast<size_t>(row - layout_.ReferenceRow)];
    for (size_t f = 0; f < layout_.Fields.size(); ++f) {
      if (layout_.Fields[f].Column != column) continue;
      origin.written = true;
      origin.sheet = sheet;
      origin.row = row;
      origin.employee = employee;
      origin.field = FieldText(f);
      return origin;
    }
    // Not a field's cell: the pattern row's, copied (right of the block, as the sheet's copy
    // had it).
    origin.row = layout_.ReferenceRow + (column <= layout_.ColumnCount ? 0 : 200);
    return origin;
  }
  if (sheet == templateSheet_ || (filling_ && sheet == renamedTemplate_)) {
    origin.row = row;
    return origin;
  }
  // Any other sheet is the template's own, as it was.
  origin.sheet = sheet;
  origin.row = row;
  return origin;
}

}  // namespace tally::summary
