#include "summary/template_scan.h"

#include "automation/variant.h"
#include "resources/template_texts.h"
#include "summary/column_alias.h"
#include "summary/message_ids.h"
#include "template/template_checks.h"

namespace tally::summary {

namespace {

// Row 1 and column A: ColumnCount with the widths, RowCount with the heights, and the base
// point, whose cell is emptied (the lowest one above the row end counts).
void ScanMarkers(sheet::Worksheet& sheet, const res::MessageTable& messages,
                 SummaryLayout& layout) {
  const std::string& endWord = messages.Text(msg::kEndMarker);
  layout.ColumnCount = tmpl::FindColumnEnd(sheet, endWord, &layout.ColumnWidths);
  layout.RowCount = tmpl::FindRowEnd(
      sheet, endWord, messages.Text(msg::kBasePoint),
      [&](int32_t row) {
        layout.ReferenceRow = row;
        sheet.Cells(row, 1).SetValue(Variant(std::string()));
      },
      &layout.RowHeights);
}

void ScanFields(sheet::Worksheet& sheet, const res::MessageTable& messages,
                const SummaryPeriod& period, const FieldLookup& lookup,
                const tmpl::SelectListNames& names, SummaryScan& result) {
  SummaryLayout& layout = result.Layout;
  tmpl::FieldScanOptions options;
  options.RowCount = layout.RowCount;
  options.ColumnCount = layout.ColumnCount;
  options.ReferenceRow = layout.ReferenceRow;
  options.SpecialCaption = messages.Text(msg::kTitleCaption);
  options.Alias = [](int32_t column) { return ColumnAlias(column); };
  options.HostAlias = [](int32_t column) { return QuotedColumnAlias(column); };
  options.Lookup = lookup;
  options.Names = names;
  tmpl::FieldScan scan = tmpl::ScanFields(sheet, options);

  // Body fields are read back by their plain letters; only the select list quotes them.
  for (tmpl::TemplateField& field : scan.Fields) {
    if (field.Row >= layout.ReferenceRow) field.Name = ColumnAlias(field.Column);
  }
  layout.Fields = std::move(scan.Fields);
  result.SourceTexts = std::move(scan.SourceTexts);
  layout.Totals = std::move(scan.Totals);
  layout.SelectList = std::move(scan.SelectList);
  layout.TitleRow = static_cast<int16_t>(scan.SpecialRow);
  layout.TitleColumn = static_cast<int16_t>(scan.SpecialColumn);
  layout.TitleText = period.YearText + messages.Text(msg::kYearWord) + period.MonthText +
                     messages.Text(msg::kMonthWord) + period.TitleText;
  result.Captions = std::move(scan.Captions);
}

// The title is written into the title cell; without one the run fails after the query.
std::string NoTitleCellText(const res::MessageTable& messages) {
  return res::NoTitleCellText(messages.Language(), "[" + messages.Text(msg::kTitleCaption) + "]",
                              messages.Text(msg::kBasePoint));
}

}  // namespace

SummaryScan ScanSummaryTemplate(sheet::Worksheet& sheet, const res::MessageTable& messages,
                                const SummaryPeriod& period, const FieldLookup& lookup,
                                const tmpl::SelectListNames& names) {
  SummaryScan result;
  ScanMarkers(sheet, messages, result.Layout);
  if (result.Layout.RowCount < 1) {
    result.Refusals.push_back(messages.Text(msg::kNoRowEnd) + "\n" +
                              messages.Text(msg::kRowEndHint));
  }
  if (result.Layout.ColumnCount < 1) {
    result.Refusals.push_back(messages.Text(msg::kNoColumnEnd) + "\n" +
                              messages.Text(msg::kColumnEndHint));
  }
  if (!result.Accepted()) return result;
  ScanFields(sheet, messages, period, lookup, names, result);
  const SummaryLayout& layout = result.Layout;
  if (layout.Fields.empty()) {
    result.Refusals.push_back(messages.Text(msg::kNoField) + "\n" + messages.Text(msg::kFieldHint));
    return result;
  }
  if (layout.TitleRow == 0) result.Refusals.push_back(NoTitleCellText(messages));
  for (std::string& refusal :
       tmpl::BadTotalColumns(layout.Totals, sheet.MaxColumns(), messages.Language())) {
    result.Refusals.push_back(std::move(refusal));
  }
  return result;
}

}  // namespace tally::summary
