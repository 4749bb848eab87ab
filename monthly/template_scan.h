#pragma once
// The scan of a monthly template sheet: markers, settings cells, fields, totals, and every
// reason the generator refuses the template.

#include <functional>
#include <string>
#include <vector>

#include "monthly/template_layout.h"
#include "resources/message_table.h"
#include "spreadsheet/worksheet.h"

namespace tally::monthly {

// Caption -> database column ("" when the catalogue does not know it), its type given back.
using FieldLookup = std::function<std::string(const std::string& caption, std::string& fieldType)>;

struct MonthlyScan {
  TemplateLayout Layout;
  std::vector<tmpl::CaptionResolution> Captions;
  std::vector<std::string> SourceTexts;  // per field: the cell text as written
  std::vector<std::string> SelectItems;  // per field: its select-list item
  // Message box texts, in the order the generator shows them; any one refuses the template.
  std::vector<std::string> Refusals;
  bool Accepted() const { return Refusals.empty(); }
};

// Scans the active template sheet the way the generator does, emptying the cells the scan
// empties (three column-A cells under each reference point, every day-field cell). A totals
// row number that is text throws Error 13, as the generator's conversion does.
// names writes the select list for the connection's dialect (default: as the host writes it).
MonthlyScan ScanMonthlyTemplate(sheet::Worksheet& sheet, const res::MessageTable& messages,
                                const FieldLookup& lookup, const tmpl::SelectListNames& names = {});

// Alias of a day field's column: letter c mod 25 from A (Z never occurs), doubled above 25.
std::string DayFieldAlias(int32_t column);

// "B7"-style cell names.
std::string CellName(int32_t row, int32_t column);

}  // namespace tally::monthly
