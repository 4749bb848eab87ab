#include "monthly/template_scan.h"

#include <map>

#include "automation/ascii_case.h"
#include "automation/variant.h"
#include "monthly/message_ids.h"
#include "resources/template_texts.h"
#include "spreadsheet/range.h"
#include "template/template_checks.h"

namespace tally::monthly {

namespace {

std::string TwoLines(const res::MessageTable& messages, int16_t first, int16_t second) {
  return messages.Text(first) + "\n" + messages.Text(second);
}

// Day fields in columns c and c + 25 (from column 26 on) share an alias and would read the
// same value; with different expressions the template is refused before the query, naming
// both cells.
std::string AliasClashText(const res::MessageTable& messages, const TemplateField& first,
                           const TemplateField& second) {
  return res::AliasClashText(messages.Language(), CellName(first.Row, first.Column),
                             CellName(second.Row, second.Column), first.Name);
}

// Without a reference point every field is a day field and the day rows cannot be built.
std::string NoReferenceText(const res::MessageTable& messages) {
  return res::NoReferenceText(messages.Language(), messages.Text(msg::kReferencePoint));
}

// The blocks are told apart by EmpID: without a header field for it the run fails at the
// first attendance row.
std::string NoEmployeeFieldText(const res::MessageTable& messages) {
  return res::NoEmployeeFieldText(messages.Language(),
                                  "[" + messages.Text(msg::kEmployeeCaption) + "]");
}

bool HasEmployeeField(const TemplateLayout& layout) {
  for (int32_t f = 0; f < layout.HeaderFieldCount; ++f) {
    // Result columns are found by name without regard to letter case.
    if (SameLetters(layout.Fields[static_cast<size_t>(f)].Name, "EmpID")) return true;
  }
  return false;
}

void CheckAliases(const MonthlyScan& scan, const res::MessageTable& messages,
                  std::vector<std::string>& refusals) {
  const TemplateLayout& layout = scan.Layout;
  std::map<std::string, size_t> seen;
  for (size_t f = static_cast<size_t>(layout.HeaderFieldCount); f < layout.Fields.size(); ++f) {
    const TemplateField& field = layout.Fields[f];
    auto [at, added] = seen.emplace(field.Name, f);
    if (added) continue;
    const TemplateField& first = layout.Fields[at->second];
    // The same expression under the same alias reads the right value in both columns.
    if (first.Column == field.Column ||
        (f < scan.SelectItems.size() && scan.SelectItems[at->second] == scan.SelectItems[f])) {
      continue;
    }
    refusals.push_back(AliasClashText(messages, first, field));
  }
}

}  // namespace

// Column 1 gives B, 24 gives Y, 25 wraps round to A, 26 gives BB and 50 gives AA. Column 51 gives
// BB again, the kind of clash CheckAliases looks for; columns 1 to 50 are all distinct.
std::string DayFieldAlias(int32_t column) {
  const std::string letter(1, static_cast<char>('A' + column % 25));
  return column > 25 ? letter + letter : letter;
}

std::string CellName(int32_t row, int32_t column) {
  return sheet::ColumnName(column) + std::to_string(row);
}

MonthlyScan ScanMonthlyTemplate(sheet::Worksheet& sheet, const res::MessageTable& messages,
                                const FieldLookup& lookup, const tmpl::SelectListNames& names) {
  MonthlyScan scan;
  TemplateLayout& layout = scan.Layout;
  const std::string& endWord = messages.Text(msg::kEndMarker);

  layout.ColumnCount = tmpl::FindColumnEnd(sheet, endWord);
  layout.RowCount =
      tmpl::FindRowEnd(sheet, endWord, messages.Text(msg::kReferencePoint), [&](int32_t row) {
        layout.ReferenceRow = row;
        layout.SaturdayRow = static_cast<int16_t>(row + 1);
        layout.SundayRow = static_cast<int16_t>(row + 2);
        // A text here is no number: the conversion fails and so does the run.
        layout.TotalFromColumn = sheet.Cells(row + 3, 1).Value().ToInt32();
        for (int32_t below = 1; below <= 3; ++below) {
          sheet.Cells(row + below, 1).SetValue(Variant(std::string()));
        }
      });

  const int32_t settingsRow = layout.RowCount + 3;
  const std::string& yes = messages.Text(msg::kYesWord);
  layout.SaturdayText = sheet.Cells(settingsRow, 2).Value().ToText();
  layout.SundayText = sheet.Cells(settingsRow + 1, 2).Value().ToText();
  layout.MarkExchangedRest = tmpl::CellText(sheet, settingsRow + 2, 2) == yes;
  layout.ShowHolidayName = tmpl::CellText(sheet, settingsRow + 3, 2) == yes;
  layout.PreviewAfterRun = tmpl::CellText(sheet, settingsRow + 4, 2) == yes;

  if (layout.RowCount < 1) {
    scan.Refusals.push_back(TwoLines(messages, msg::kNoRowEnd, msg::kRowEndHint));
  }
  if (layout.ColumnCount < 1) {
    scan.Refusals.push_back(TwoLines(messages, msg::kNoColumnEnd, msg::kColumnEndHint));
  }
  if (!scan.Refusals.empty()) return scan;

  tmpl::FieldScanOptions options;
  options.RowCount = layout.RowCount;
  options.ColumnCount = layout.ColumnCount;
  options.ReferenceRow = layout.ReferenceRow;
  options.SpecialCaption = messages.Text(msg::kMonthCaption);
  options.Alias = DayFieldAlias;
  options.Lookup = lookup;
  options.Names = names;
  tmpl::FieldScan fields = tmpl::ScanFields(sheet, options);

  layout.Fields = std::move(fields.Fields);
  layout.HeaderFieldCount = fields.HeaderFieldCount;
  layout.MonthRow = fields.SpecialRow;
  layout.MonthColumn = fields.SpecialColumn;
  layout.Totals = std::move(fields.Totals);
  layout.SelectList = std::move(fields.SelectList);
  scan.Captions = std::move(fields.Captions);
  scan.SourceTexts = std::move(fields.SourceTexts);
  scan.SelectItems = std::move(fields.SelectItems);

  if (layout.Fields.empty()) {
    scan.Refusals.push_back(TwoLines(messages, msg::kNoField, msg::kFieldHint));
    return scan;
  }
  CheckAliases(scan, messages, scan.Refusals);
  if (layout.ReferenceRow == 0) {
    scan.Refusals.push_back(NoReferenceText(messages));
  } else if (!HasEmployeeField(layout)) {
    scan.Refusals.push_back(NoEmployeeFieldText(messages));
  }
  for (std::string& refusal :
       tmpl::BadTotalColumns(layout.Totals, sheet.MaxColumns(), messages.Language())) {
    scan.Refusals.push_back(std::move(refusal));
  }
  return scan;
}

}  // namespace tally::monthly
