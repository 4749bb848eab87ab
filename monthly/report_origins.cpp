#include "monthly/report_origins.h"

#include <algorithm>

namespace tally::monthly {

void MonthlyOrigins::Expanded(const TemplateLayout& layout, Date beginDate, int32_t dayCount,
                              const std::string& renamedTemplate, const std::string& reportSheet) {
  Renamed(renamedTemplate, reportSheet);
  layout_ = layout;
  beginDate_ = beginDate;
  dayCount_ = dayCount;
}

int32_t MonthlyOrigins::TemplateRow(int32_t expandedRow) const {
  if (!IsRenamed()) return expandedRow;
  const int32_t reference = layout_.ReferenceRow;
  if (expandedRow < reference) return expandedRow;
  // The three pattern rows made way for the day rows.
  if (expandedRow >= reference + dayCount_) return expandedRow - dayCount_ + 3;
  const int weekday = Weekday(AddDays(beginDate_, expandedRow - reference));
  if (weekday == 7) return layout_.SaturdayRow;
  if (weekday == 1) return layout_.SundayRow;
  return reference;
}

int32_t MonthlyOrigins::TemplateSheetRow(int32_t row) const {
  return row > 0 ? TemplateRow(row) : 0;
}

std::optional<size_t> MonthlyOrigins::WrittenField(int32_t row, int32_t blockRow,
                                                   int32_t column) const {
  // Day rows without a record keep the pattern row's cells.
  const bool dayRow =
      std::binary_search(trace_.DayRowsWritten.begin(), trace_.DayRowsWritten.end(), row);
  for (size_t f = 0; f < layout_.Fields.size(); ++f) {
    const TemplateField& field = layout_.Fields[f];
    if (field.Column != column) continue;
    const bool header = static_cast<int32_t>(f) < layout_.HeaderFieldCount;
    if (header ? field.Row == blockRow : dayRow) return f;
  }
  return std::nullopt;
}

run::CellOrigin MonthlyOrigins::ReportCell(int32_t row, int32_t column) const {
  const int32_t height = trace_.BlockRows;
  const auto blocks = static_cast<int32_t>(trace_.BlockEmployees.size());
  const bool inBlock = column <= trace_.BlockColumns;  // column 0: the row as a whole
  if (inBlock && row > 0 && height > 0 && (row - 1) / height < blocks) {
    const int32_t block = (row - 1) / height;
    const int32_t blockRow = (row - 1) % height + 1;
    if (const std::optional<size_t> field = WrittenField(row, blockRow, column)) {
      return WrittenCell(row, column, trace_.BlockEmployees[static_cast<size_t>(block)], *field,
                         layout_.Fields[*field].Name);
    }
    return TemplateCell(TemplateRow(blockRow), column);
  }
  // Below or right of the blocks: the copy of the expanded template, its first 200 rows
  // deleted.
  return TemplateCell(row > 0 ? TemplateRow(row + 200) : 0, column);
}

}  // namespace tally::monthly
