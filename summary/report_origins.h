#pragma once
// How a summary run builds its output sheet from the template sheet, so that a cell of the
// saved workbook can be named as the template's cell or as the database value written there:
// the template's block is pasted at the top, one data row per record goes in at the
// reference row in place of the pattern row, and the footer rows move down under them.

#include <optional>
#include <string>
#include <vector>

#include "run/cell_origin.h"
#include "summary/summary_period.h"

namespace tally::summary {

class SummaryOrigins : public run::TemplateOrigins {
 public:
  // The filling begins: the template sheet is renamed renamedTemplate and the output sheet,
  // outputSheet, is made from it.
  void Filling(const SummaryLayout& layout, const std::string& renamedTemplate,
               const std::string& outputSheet);
  // One employee per data row written, in order.
  std::vector<std::string>& RowEmployees() { return rowEmployees_; }

 private:
  run::CellOrigin ReportCell(int32_t row, int32_t column) const override;
  // The template row a cell of an output row was made from; nullopt for a data row.
  std::optional<int32_t> TemplateRow(int32_t outputRow, int32_t column) const;

  SummaryLayout layout_;
  std::vector<std::string> rowEmployees_;
};

}  // namespace tally::summary
