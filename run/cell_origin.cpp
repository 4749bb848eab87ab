#include "run/cell_origin.h"

#include <utility>

namespace tally::run {

void TemplateOrigins::Opened(const std::string& templateSheet) {
  templateSheet_ = templateSheet;
}

void TemplateOrigins::Scanned(std::vector<std::string> fieldTexts) {
  fieldTexts_ = std::move(fieldTexts);
}

void TemplateOrigins::Renamed(const std::string& renamedTemplate, const std::string& reportSheet) {
  renamed_ = true;
  renamedTemplate_ = renamedTemplate;
  reportSheet_ = reportSheet;
}

CellOrigin TemplateOrigins::TemplateCell(int32_t row, int32_t column) const {
  CellOrigin origin;
  origin.sheet = templateSheet_;
  origin.row = row;
  origin.column = column;
  return origin;
}

CellOrigin TemplateOrigins::WrittenCell(int32_t row, int32_t column, const std::string& employee,
                                        size_t f, const std::string& name) const {
  CellOrigin origin;
  origin.written = true;
  origin.sheet = reportSheet_;
  origin.row = row;
  origin.column = column;
  origin.employee = employee;
  origin.field = f < fieldTexts_.size() ? fieldTexts_[f] : name;
  return origin;
}

int32_t TemplateOrigins::TemplateSheetRow(int32_t row) const {
  return row;
}

std::optional<CellOrigin> TemplateOrigins::OriginOf(const std::string& sheet, int32_t row,
                                                    int32_t column) const {
  if (renamed_ && sheet == reportSheet_) return ReportCell(row, column);
  if (sheet == templateSheet_ || (renamed_ && sheet == renamedTemplate_)) {
    return TemplateCell(TemplateSheetRow(row), column);
  }
  // Any other sheet is the template's own, as it was.
  CellOrigin origin;
  origin.sheet = sheet;
  origin.row = row;
  origin.column = column;
  return origin;
}

}  // namespace tally::run
