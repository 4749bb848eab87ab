#pragma once
// Reading a summary template: end markers, base point, title cell, fields and totals, and
// every reason the generator refuses the template.

#include <functional>
#include <string>
#include <vector>

#include "resources/message_table.h"
#include "spreadsheet/worksheet.h"
#include "summary/summary_period.h"
#include "template/template_format.h"

namespace tally::summary {

// Caption -> database column ("" when the catalogue does not know it), its type given back.
using FieldLookup = std::function<std::string(const std::string& caption, std::string& fieldType)>;

struct SummaryScan {
  SummaryLayout Layout;
  std::vector<tmpl::CaptionResolution> Captions;
  std::vector<std::string> SourceTexts;  // per field: the cell text as written
  // Message box texts in the order the generator shows them; any one refuses the template.
  std::vector<std::string> Refusals;
  bool Accepted() const { return Refusals.empty(); }
};

// Scans the template sheet as the generator does, emptying the cells the scan empties (the
// base point, every body-field cell). The end markers come first; the fields are scanned only
// when both were found.
SummaryScan ScanSummaryTemplate(sheet::Worksheet& sheet, const res::MessageTable& messages,
                                const SummaryPeriod& period, const FieldLookup& lookup,
                                const tmpl::SelectListNames& names = {});

}  // namespace tally::summary
