#include "summary/report_origins.h"

namespace tally::summary {

void SummaryOrigins::Filling(const SummaryLayout& layout, const std::string& renamedTemplate,
                             const std::string& outputSheet) {
  Renamed(renamedTemplate, outputSheet);
  layout_ = layout;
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

run::CellOrigin SummaryOrigins::ReportCell(int32_t row, int32_t column) const {
  if (row == 0) return TemplateCell(0, column);
  if (std::optional<int32_t> templateRow = TemplateRow(row, column)) {
    return TemplateCell(*templateRow, column);
  }
  const std::string& employee = rowEmployees_[static_cast<size_t>(row - layout_.ReferenceRow)];
  for (size_t f = 0; f < layout_.Fields.size(); ++f) {
    if (layout_.Fields[f].Column != column) continue;
    return WrittenCell(row, column, employee, f, layout_.Fields[f].Name);
  }
  // Not a field's cell: the pattern row's, copied (right of the block, as the sheet's copy
  // had it).
  return TemplateCell(layout_.ReferenceRow + (column <= layout_.ColumnCount ? 0 : 200), column);
}

}  // namespace tally::summary
