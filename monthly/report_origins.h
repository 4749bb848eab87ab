#pragma once
// How a monthly run builds its workbook from the template, step by step, so that a cell of
// the saved workbook can be named as the template's cell or as the database value written
// there: the day rows go in at the reference row in place of the three pattern rows, and the
// report sheet is one pasted block of the expanded template per employee.

#include <optional>
#include <string>
#include <vector>

#include "automation/calendar.h"
#include "monthly/block_filling.h"
#include "monthly/template_layout.h"
#include "run/cell_origin.h"

namespace tally::monthly {

class MonthlyOrigins : public run::ReportOrigins {
 public:
  // The template sheet as the template names it, once the run opened the copy.
  void Opened(const std::string& templateSheet);
  // The day rows went in; the template sheet is now called renamedTemplate and the blocks go
  // to the sheet reportSheet.
  void Expanded(const TemplateLayout& layout, Date beginDate, int32_t dayCount,
                const std::string& renamedTemplate, const std::string& reportSheet);
  // What the block filling did, as it goes.
  FillTrace& Trace() { return trace_; }

  // The fields' cells as the template writes them ("[姓名]"), in the layout's order.
  void Scanned(std::vector<std::string> fieldTexts);

  std::optional<run::CellOrigin> OriginOf(const std::string& sheet, int32_t row,
                                          int32_t column) const override;

 private:
  // The template row an expanded template row was made from.
  int32_t TemplateRow(int32_t expandedRow) const;
  // The index of the field the run wrote at this cell of the report, or nullopt.
  std::optional<size_t> WrittenField(int32_t row, int32_t blockRow, int32_t column) const;

  // How the user knows the field at index f of the layout.
  std::string FieldText(size_t f) const;

  std::string templateSheet_;
  std::vector<std::string> fieldTexts_;
  bool expanded_ = false;
  TemplateLayout layout_;
  Date beginDate_{};
  int32_t dayCount_ = 0;
  std::string renamedTemplate_;
  std::string reportSheet_;
  FillTrace trace_;
};

}  // namespace tally::monthly
