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

class SummaryOrigins : public run::ReportOrigins {
 public:
  // The template sheet as the template names it, once the run opened the copy.
  void Opened(const std::string& templateSheet);
  // The filling begins: the template sheet is renamed renamedTemplate and the output sheet,
  // outputSheet, is made from it.
  void Filling(const SummaryLayout& layout, const std::string& renamedTemplate,
               const std::string& outputSheet);
  // One employee per data row written, in order.
  std::vector<std::string>& RowEmployees() { return rowEmployees_; }

  // The fields' cells as the template writes them ("[姓名]"), in the layout's order.
  void Scanned(std::vector<std::string> fieldTexts);

  std::optional<run::CellOrigin> OriginOf(const std::string& sheet, int32_t row,
                                          int32_t column) const override;

 private:
  // The template row a cell of an output row was made from; nullopt for a data row.
  std::optional<int32_t> TemplateRow(int32_t outputRow, int32_t column) const;

  // How the user knows the field at index f of the layout.
  std::string FieldText(size_t f) const;

  std::string templateSheet_;
  std::vector<std::string> fieldTexts_;
  bool filling_ = false;
  SummaryLayout layout_;
  std::string renamedTemplate_;
  std::string outputSheet_;
  std::vector<std::string> rowEmployees_;
};

}  // namespace tally::summary
