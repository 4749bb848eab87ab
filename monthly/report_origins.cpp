#include "monthly/report_origins.h"

#include <algorithm>
#include <utility>

namespace tally::monthly {

void MonthlyOrigins::Opened(const std::string& templateSheet) {
  templateSheet_ = templateSheet;
}

void MonthlyOrigins::Scanned(std::vector<std::string> fieldTexts) {
  fieldTexts_ = std::move(fieldTexts);
}

std::string MonthlyOrigins::FieldText(size_t f) const {
  return f < fieldTexts_.size() ? fieldTexts_[f] : layout_.Fields[f].Name;
}

void MonthlyOrigins::Expanded(const TemplateLayout& layout, Date beginDate, int32_t dayCount,
                              const std::string& renamedTemplate, const std::string& reportSheet) {
  expanded_ = true;
  layout_ = layout;
  beginDate_ = beginDate;
  dayCount_ = dayCount;
  renamedTemplate_ = renamedTemplate;
  reportSheet_ = reportSheet;
}

int32_t MonthlyOrigins::TemplateRow(int32_t expandedRow) const {
  if (!expanded_) return expandedRow;
  const int32_t reference = layout_.ReferenceRow;
  if (expandedRow < reference) return expandedRow;
  // The three pattern rows made way for the day rows.
  if (expandedRow >= reference + dayCount_) return expandedRow - dayCount_ + 3;
  const int weekday = Weekday(AddDays(beginDate_, expandedRow - reference));
  if (weekday == 7) return layout_.SaturdayRow;
  if (weekday == 1) return layout_.SundayRow;
  return reference;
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

std::optional<run::CellOrigin> MonthlyOrigins::OriginOf(const std::string& sheet, int32_t row,
                                                        int32_t column) const {
  run::CellOrigin origin;
  origin.sheet = templateSheet_;
  origin.column = column;
  if (expanded_ && sheet == reportSheet_) {
    const int32_t height = trace_.BlockRows;
    const auto blocks = static_cast<int32_t>(trace_.BlockEmployees.size());
    const bool inBlock = column <= trace_.BlockColumns;  // column 0: the row as a whole
    if (inBlock && row > 0 && height > 0 && (row - 1) / height < blocks) {
      const int32_t block = (row - 1) / height;
      const int32_t blockRow = (row - 1) % height + 1;
      if (const std::optional<size_t> field = WrittenField(row, blockRow, column)) {
        origin.written = true;
        origin.sheet = sheet;
        origin.row = row;
        origin.employee = trace_.BlockEmployees[static_cast<size_t>(block)];
        origin.field = FieldText(*field);
        return origin;
      }
      origin.row = TemplateRow(blockRow);
    } else if (row > 0) {
      // Below or right of the blocks: the copy of the expanded template, its first 200 rows
      // deleted.
      origin.row = TemplateRow(row + 200);
    }
    return origin;
  }
  if (sheet == templateSheet_ || (expanded_ && sheet == renamedTemplate_)) {
    origin.row = row > 0 ? TemplateRow(row) : 0;
    return origin;
  }
  // Any other sheet is the template's own, as it was.
  origin.sheet = sheet;
  origin.row = row;
  return origin;
}

}  // namespace tally::monthly
