#pragma once
// Where a cell of a report came from. The generators insert day rows and data rows and paste
// blocks, so a cell of the report is not where the user finds it in the template: each
// generator says, for a cell of the workbook as saved, which cell of the template it is, or
// which database value it wrote there.

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace tally::run
