#pragma once
// Where a cell of a report came from. The generators insert day rows and data rows and paste
// blocks, so a cell of the report is not where the user finds it in the template: each
// generator says, for a cell of the workbook as saved, which cell of the template it is, or
// which database value it wrote there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tally::run {

struct CellOrigin {
  // A template cell: its sheet as the template names it, and its row and column (from 1;
  // both 0 for the sheet as a whole).
  std::string sheet;
  int32_t row = 0;
  int32_t column = 0;
  // A value the generator wrote: the employee and the field it came from. Sheet, row and
  // column are then those of the report.
  bool written = false;
  std::string employee;
  std::string field;
};

class ReportOrigins {
 public:
  virtual ~ReportOrigins() = default;
  // The origin of a cell of the saved workbook (row and column 0: of its sheet as a whole);
  // nullopt for a sheet the generator made without a template sheet behind it.
  virtual std::optional<CellOrigin> OriginOf(const std::string& sheet, int32_t row,
                                             int32_t column) const = 0;
};

// What both generators' maps share: the template sheet under its own name and under the one
// the run gives it, the sheet the report goes to, the fields as the template writes them, and
// the template's other sheets, which the run leaves as they were.
class TemplateOrigins : public ReportOrigins {
 public:
  // The template sheet as the template names it, once the run opened the copy.
  void Opened(const std::string& templateSheet);
  // The fields' cells as the template writes them ("[姓名]"), in the layout's order.
  void Scanned(std::vector<std::string> fieldTexts);

  std::optional<CellOrigin> OriginOf(const std::string& sheet, int32_t row,
                                     int32_t column) const final;

 protected:
  // The report is being made: the template sheet is now called renamedTemplate and the
  // report goes to the sheet reportSheet.
  void Renamed(const std::string& renamedTemplate, const std::string& reportSheet);
  bool IsRenamed() const { return renamed_; }

  // The template sheet's cell at row and column.
  CellOrigin TemplateCell(int32_t row, int32_t column) const;
  // The report's cell holding the value of the layout's field at index f written for the
  // employee; name is the field's name in the layout, shown when the scan gave no text.
  CellOrigin WrittenCell(int32_t row, int32_t column, const std::string& employee, size_t f,
                         const std::string& name) const;

 private:
  // A cell of the report sheet (row and column 0: of the sheet as a whole).
  virtual CellOrigin ReportCell(int32_t row, int32_t column) const = 0;
  // The template row a row of the template sheet stands for, under either of its names.
  virtual int32_t TemplateSheetRow(int32_t row) const;

  std::string templateSheet_;
  std::vector<std::string> fieldTexts_;
  bool renamed_ = false;
  std::string renamedTemplate_;
  std::string reportSheet_;
};

}  // namespace tally::run
