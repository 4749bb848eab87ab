#include "summary/sheet_filling.h"

#include <exception>
#include <limits>

#include "automation/error.h"
#include "run/report_run.h"
#include "spreadsheet/workbook.h"
#include "summary/message_ids.h"
#include "template/template_format.h"

namespace tally::summary {

namespace {

// Widths and heights are indexed from 1 as in the template; a number outside the list is
// the runtime's subscript error.
int16_t Subscript(const std::vector<int16_t>& list, int32_t index, const char* what) {
  if (index < 1 || static_cast<size_t>(index) > list.size()) {
    throw Error(errc::kSubscriptOutOfRange, "Subscript out of range: " + std::string(what) + "(" +
                                                std::to_string(index) + ") of " +
                                                std::to_string(list.size()));
  }
  return list[static_cast<size_t>(index) - 1];
}

std::string RowsAddress(int32_t row) {
  return std::to_string(row) + ":" + std::to_string(row);
}

bool ReadsAsZero(const Variant& value) {
  if (value.IsNull()) return true;
  if (value.IsNumeric()) return value.ToDouble() == 0.0;
  if (value.IsText()) return IsNumericText(value.Text()) && value.ToDouble() == 0.0;
  return false;
}

}  // namespace

// The recordset's own value goes into the cell: no copy of it on the way.
const Variant& DataCellValue(const Variant& value) {
  static const Variant kZeroText{std::string("0")};
  return ReadsAsZero(value) ? kZeroText : value;
}

int16_t FillSummarySheet(sheet::Workbook& book, sheet::Worksheet& templateSheet,
                         const SummaryLayout& layout, db::Recordset& records,
                         frame::ProgressBar& progressBar, const res::MessageTable& messages,
                         const std::string& sheetName, ReportSheets& sheets) {
  sheets.Template = &templateSheet;
  templateSheet.SetName(messages.Text(msg::kTemplateSheet));
  templateSheet.Copy(templateSheet);
  sheet::Worksheet& out = book.ActiveSheet();
  sheets.Output = &out;
  out.SetName(sheetName);
  out.Rows("1:200").Delete(sheet::Shift::Up);

  for (int32_t c = 1; c <= layout.ColumnCount; ++c) {
    out.Columns(c).SetColumnWidth(Subscript(layout.ColumnWidths, c, "ColumnWidths"));
  }

  const int32_t count = records.RecordCount();
  progressBar.SetRange(0, count + 1);
  progressBar.SetValue(0);
  progressBar.SetVisible(true);

  templateSheet
      .Range("A1:" + tmpl::AbsoluteColumnLetters(layout.ColumnCount) +
             std::to_string(layout.RowCount))
      .Copy();
  out.Paste(out.Range("A1"));
  out.Cells(layout.TitleRow, layout.TitleColumn).SetValue(Variant(layout.TitleText));
  for (int32_t r = 1; r <= layout.RowCount; ++r) {
    out.Rows(r).SetRowHeight(Subscript(layout.RowHeights, r, "RowHeights"));
  }

  // The count of rows written is a 16-bit number: refuse before touching the sheet further.
  if (count > std::numeric_limits<int16_t>::max()) {
    throw Error(errc::kOverflow, "Overflow: the query returned " + std::to_string(count) +
                                     " rows; a summary report holds at most 32767");
  }

  // Columns of the recordset, looked up once; a missing one fails as Fields.Item does.
  std::vector<size_t> columns;
  columns.reserve(layout.Fields.size());
  for (const tmpl::TemplateField& field : layout.Fields) {
    const int index = records.ColumnIndex(field.Name);
    if (index < 0) records.Fields().Item(field.Name);  // throws "item not found"
    columns.push_back(static_cast<size_t>(index));
  }

  const double dataRowHeight =
      count > 0 ? Subscript(layout.RowHeights, layout.ReferenceRow, "RowHeights") : 0;
  int32_t m = layout.ReferenceRow;
  int16_t written = 0;
  const int employeeColumn = records.ColumnIndex(sheets.EmployeeColumn);
  records.MoveFirst();
  for (int32_t s = 0; s < count; ++s) {
    sheet::Range pattern = out.Rows(RowsAddress(m));
    pattern.Copy();
    pattern.Insert(sheet::Shift::Down);
    out.Rows(m).SetRowHeight(dataRowHeight);
    out.Cells(m, 1).SetValue(Variant(static_cast<int32_t>(s + 1)));
    const size_t row = records.Position();
    if (sheets.RowEmployees) {
      sheets.RowEmployees->push_back(
          employeeColumn >= 0 ? records.At(row, static_cast<size_t>(employeeColumn)).ToText()
                              : "#" + std::to_string(s + 1));
    }
    for (size_t f = 0; f < layout.Fields.size(); ++f) {
      out.Cells(m, layout.Fields[f].Column).SetValue(DataCellValue(records.At(row, columns[f])));
    }
    ++written;
    ++m;
    records.MoveNext();
    progressBar.SetValue(s + 1);
  }

  out.Rows(RowsAddress(m)).Delete(sheet::Shift::Up);
  const int32_t lastDataRow = count + layout.ReferenceRow - 1;
  for (const tmpl::TemplateTotal& total : layout.Totals) {
    // Header rows stay where they are; footer rows moved down with the inserted data rows.
    const int32_t row =
        total.Row < layout.ReferenceRow ? total.Row : m + total.Row - layout.ReferenceRow - 1;
    out.Cells(row, total.Column)
        .SetValue(Variant("=Sum(" + total.ColumnRef + std::to_string(layout.ReferenceRow) + ":" +
                          total.ColumnRef + std::to_string(lastDataRow) + ")"));
  }
  return written;
}

void FinishSummarySheet(sheet::Application& app, const ReportSheets& sheets,
                        frame::ProgressBar& progressBar) {
  sheet::PageSetup& to = sheets.Output->PageSetup();
  const sheet::PageSetup& from = sheets.Template->PageSetup();
  run::PassOver([&] { to.SetPrintTitleRows(from.PrintTitleRows()); });
  run::PassOver([&] { app.ClearClipboard(); });
  run::PassOver([&] { progressBar.SetVisible(false); });
  run::PassOver([&] { to.SetPaperSize(from.PaperSize()); });
  run::PassOver([&] { to.SetPrintQuality(from.PrintQuality()); });
  run::PassOver([&] { to.SetOrientation(from.Orientation()); });
}

}  // namespace tally::summary
