#pragma once
// How a monthly run builds its workbook from the template, step by step, so that a cell of
// the saved workbook can be named as the template's cell or as the database value written
// there: the day rows go in at the reference row in place of the three pattern rows, and the
// report sheet is one pasted block of the expanded template per employee.

#include <optional>
#include <string>

#include "automation/calendar.h"
#include "monthly/block_filling.h"
#include "monthly/template_layout.h"
#include "run/cell_origin.h"

namespace tally::monthly {

class MonthlyOrigins : public run::TemplateOrigins {
 public:
  // The day rows went in; the template sheet is now called renamedTemplate and the blocks go
  // to the sheet reportSheet.
  void Expanded(const TemplateLayout& layout, Date beginDate, int32_t dayCount,
                const std::string& renamedTemplate, const std::string& reportSheet);
  // What the block filling did, as it goes.
  FillTrace& Trace() { return trace_; }

 private:
  run::CellOrigin ReportCell(int32_t row, int32_t column) const override;
  int32_t TemplateSheetRow(int32_t row) const override;
  // The template row an expanded template row was made from.
  int32_t TemplateRow(int32_t expandedRow) const;
  // The index of the field the run wrote at this cell of the report, or nullopt.
  std::optional<size_t> WrittenField(int32_t row, int32_t blockRow, int32_t column) const;

  TemplateLayout layout_;
  Date beginDate_{};
  int32_t dayCount_ = 0;
  FillTrace trace_;
};

}  // namespace tally::monthly
