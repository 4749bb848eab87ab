#include "monthly/block_filling.h"

#include "automation/calendar.h"
#include "automation/error.h"
#include "monthly/exchanged_rest.h"
#include "monthly/message_ids.h"
#include "monthly/monthly_generator.h"
#include "resources/template_texts.h"
#include "spreadsheet/workbook.h"
#include "template/template_format.h"

namespace tally::monthly {

namespace {

const Variant kEmptyText{std::string()};

// Index of a result column; an absent one fails the way the recordset's own lookup does.
size_t ResultColumn(const db::Recordset& rows, const std::string& name) {
  const int index = rows.ColumnIndex(name);
  if (index < 0) {
    rows.Fields().Item(name);  // throws, naming the column
    throw Error(errc::kItemNotFound, "Item not found in this collection: " + name);
  }
  return static_cast<size_t>(index);
}

// A value's text, read in place when it is a text already; other values convert into scratch.
std::string_view TextOf(const Variant& value, std::string& scratch) {
  if (value.IsText()) return value.Text();
  scratch = value.ToText();
  return scratch;
}

std::string MonthDay(Date date, const res::MessageTable& messages) {
  return std::to_string(Month(date)) + messages.Text(msg::kMonthWord) + std::to_string(Day(date)) +
         messages.Text(msg::kDayWord);
}

std::string TooManyRowsText(const res::MessageTable& messages, bool xls, int64_t needed,
                            int32_t blocks, int32_t blockRows, int32_t limit) {
  return res::TooManyRowsText(messages.Language(), xls, needed, blocks, blockRows, limit);
}

// The block is measured again once the day rows are in: the markers must still be found.
std::string BlockTooTallText(const res::MessageTable& messages, int32_t days) {
  return res::BlockTooTallText(messages.Language(), days, tmpl::kMarkerSearchLimit);
}

class BlockFiller {
 public:
  explicit BlockFiller(const BlockFillInput& in)
      : in_(in),
        layout_(in.Layout),
        exchangedRest_(in.Connection, in.ResultTable, in.EmployeeIds, in.Period.BeginDate,
                       in.Period.EndDate, in.DateDelimiter) {}

  FilledReport Run() {
    MeasureBlock();
    MakeReportSheet();
    ResolveColumns();
    CheckFormatLimit();

    const int32_t count = in_.Rows.RecordCount();
    in_.Progress.SetRange(0, count + 1);
    in_.Progress.SetValue(0);
    in_.Progress.SetVisible(true);

    report_.BlockStartRows.assign(in_.EmployeeIds.size() + 1, 0);
    // current holds the previous row's employee until a new one starts its block.
    std::string current, scratch;
    for (int32_t i = 0; i < count; ++i) {
      const std::string_view id = TextOf(in_.Rows.At(i, empIdColumn_), scratch);
      if (current.empty() || current != id) {
        current.assign(id);
        // Nothing reads a finished block's rows again: their values go before the next block.
        in_.Rows.ReleaseRowsBefore(static_cast<size_t>(i));
        StartBlock();
        in_.Trace.BlockEmployees.push_back(current);
        WriteHeader(i);
      }
      FillDayRow(i, current);
      in_.Progress.SetValue(i + 1);
    }
    if (block_ >= 0) WriteTotals();
    in_.Rows.ReleaseRowsBefore(static_cast<size_t>(count));
    return std::move(report_);
  }

 private:
  void MeasureBlock() {
    const std::string& endWord = in_.Messages.Text(msg::kEndMarker);
    report_.ColumnCount = tmpl::FindColumnEnd(in_.TemplateSheet, endWord, &widths_);
    report_.RowCount = tmpl::FindRowEnd(in_.TemplateSheet, endWord, {}, {}, &heights_);
    if (report_.RowCount < 1 || report_.ColumnCount < 1) {
      throw Error(errc::kApplicationDefined, BlockTooTallText(in_.Messages, in_.Period.DayCount));
    }
    rowCount_ = report_.RowCount;
    in_.Trace.BlockRows = rowCount_;
    in_.Trace.BlockColumns = report_.ColumnCount;
  }

  void MakeReportSheet() {
    in_.TemplateSheet.SetName(in_.Messages.Text(msg::kTemplateSheet));
    in_.TemplateSheet.Copy(in_.TemplateSheet);
    sheet::Worksheet& report = in_.Book.ActiveSheet();
    report.SetName(in_.Messages.Text(msg::kReportTitle));
    report.Rows("1:200").Delete(sheet::Shift::Up);
    for (int32_t c = 1; c <= report_.ColumnCount; ++c) {
      report.Columns(c).SetColumnWidth(widths_[c - 1]);
    }
    report_.ReportSheet = &report;
    copyRange_ =
        "A1:" + tmpl::AbsoluteColumnLetters(report_.ColumnCount) + std::to_string(rowCount_);
  }

  void ResolveColumns() {
    empIdColumn_ = ResultColumn(in_.Rows, "EmpID");
    wkDateColumn_ = ResultColumn(in_.Rows, "WkDate");
    holidayColumn_ = ResultColumn(in_.Rows, "HoliOTName");
    for (const TemplateField& field : layout_.Fields) {
      fieldColumns_.push_back(ResultColumn(in_.Rows, field.Name));
    }
  }

  // The whole report must fit the output format: refuse before writing anything rather than
  // end with a file cut short.
  void CheckFormatLimit() {
    int32_t blocks = 0;
    std::string previous, scratch;
    for (int32_t i = 0; i < in_.Rows.RecordCount(); ++i) {
      const std::string_view id = TextOf(in_.Rows.At(i, empIdColumn_), scratch);
      if (previous.empty() || id != previous) {
        ++blocks;
        previous.assign(id);
      }
    }
    const int64_t needed = static_cast<int64_t>(rowCount_) * blocks;
    const int32_t limit = report_.ReportSheet->MaxRows();
    if (needed > limit) {
      const bool xls = in_.Book.Format() == sheet::FileFormat::Xls;
      throw Error(errc::kApplicationDefined,
                  TooManyRowsText(in_.Messages, xls, needed, blocks, rowCount_, limit));
    }
    // Every row of every block is held: the table takes its size once.
    report_.ReportSheet->ReserveRows(static_cast<int32_t>(needed));
  }

  void StartBlock() {
    if (block_ >= 0) WriteTotals();
    ++block_;
    if (block_ % 4 == 0) in_.App.ClearClipboard();
    sheet::Worksheet& report = *report_.ReportSheet;
    const int32_t start = rowCount_ * block_ + 1;
    in_.TemplateSheet.Range(copyRange_).Copy();
    report.Paste(report.Range("A" + std::to_string(start)));
    if (static_cast<size_t>(report_.BlocksWritten) >= report_.BlockStartRows.size()) {
      throw Error(errc::kSubscriptOutOfRange, "Subscript out of range");
    }
    if (report_.BlocksWritten == INT16_MAX) throw Error(errc::kOverflow, "Overflow");
    report_.BlockStartRows[report_.BlocksWritten] = start;
    ++report_.BlocksWritten;
    for (int32_t r = 1; r <= rowCount_; ++r) {
      report.Rows(start + r - 1).SetRowHeight(heights_[r - 1]);
    }
    blockStart_ = start;
  }

  void WriteHeader(int32_t i) {
    sheet::Worksheet& report = *report_.ReportSheet;
    for (int32_t f = 0; f < layout_.HeaderFieldCount; ++f) {
      const TemplateField& field = layout_.Fields[f];
      const Variant& value = in_.Rows.At(i, fieldColumns_[f]);
      report.Cells(blockStart_ + field.Row - 1, field.Column)
          .SetValue(value.IsNull() ? kEmptyText : value);
    }
    if (layout_.MonthRow != 0 || layout_.MonthColumn != 0) {
      report.Cells(blockStart_ + layout_.MonthRow - 1, layout_.MonthColumn)
          .SetValue(Variant(in_.Period.YearText + "-" + in_.Period.MonthText));
    }
  }

  void FillDayRow(int32_t i, const std::string& employee) {
    sheet::Worksheet& report = *report_.ReportSheet;
    const Date workDate = in_.Rows.At(i, wkDateColumn_).ToDate();
    const int32_t row =
        rowCount_ * block_ + layout_.ReferenceRow + DayDifference(in_.Period.BeginDate, workDate);
    in_.Trace.DayRowsWritten.push_back(row);
    // The remark follows the day field at this position; a negative totals number never gets there.
    const int64_t remarkAt =
        static_cast<int64_t>(layout_.HeaderFieldCount) + layout_.TotalFromColumn;
    for (size_t f = layout_.HeaderFieldCount; f < layout_.Fields.size(); ++f) {
      const Variant& value = in_.Rows.At(i, fieldColumns_[f]);
      report.Cells(row, layout_.Fields[f].Column).SetValue(ShowsEmpty(value) ? kEmptyText : value);
      if (static_cast<int64_t>(f) == remarkAt) WriteRemark(i, row, workDate, employee);
    }
  }

  void WriteRemark(int32_t i, int32_t row, Date workDate, const std::string& employee) {
    sheet::Worksheet& report = *report_.ReportSheet;
    for (int32_t c = 2; c <= 7; ++c) {
      if (!report.Cells(row, c).Value().ToText().empty()) return;
    }
    std::string remark;
    const int weekday = Weekday(workDate);
    if (weekday == 7) remark += "  " + layout_.SaturdayText;
    if (weekday == 1) remark += "  " + layout_.SundayText;
    if (layout_.MarkExchangedRest) remark += ExchangedRest(employee, workDate);
    if (layout_.ShowHolidayName) {
      std::string scratch;
      remark += "  ";
      remark += TextOf(in_.Rows.At(i, holidayColumn_), scratch);
    }
    report.Cells(row, 2).SetValue(Variant(remark));
  }

  std::string ExchangedRest(const std::string& employee, Date workDate) {
    const auto rest = exchangedRest_.Find(employee, workDate);
    if (!rest) return {};
    const Date work = rest->WorkDate.ToDate();
    const Date restDay = rest->RestDate.ToDate();
    return "  " + MonthDay(work, in_.Messages) + in_.Messages.Text(msg::kUseWord) +
           MonthDay(restDay, in_.Messages) + in_.Messages.Text(msg::kMakeUpWork);
  }

  std::string SumFormula(const std::string& column, int32_t first, int32_t last) const {
    return "=Sum(" + column + std::to_string(first) + ":" + column + std::to_string(last) + ")";
  }

  void WriteTotals() {
    sheet::Worksheet& report = *report_.ReportSheet;
    const int32_t base = rowCount_ * block_;
    const int32_t firstDay = base + layout_.ReferenceRow;
    const int32_t lastDay = firstDay + in_.Period.DayCount - 1;
    const int32_t totalsRow = firstDay + in_.Period.DayCount;
    for (const TemplateField& field : layout_.Fields) {
      if (field.Column <= layout_.TotalFromColumn) continue;
      const std::string letters = tmpl::AbsoluteColumnLetters(field.Column);
      report.Cells(totalsRow, field.Column)
          .SetValue(Variant(SumFormula(letters, firstDay, lastDay)));
    }
    for (const TemplateTotal& total : layout_.Totals) {
      int32_t row = 0;
      if (total.Row < layout_.ReferenceRow) {
        row = base + total.Row;
      } else if (total.Row >= layout_.ReferenceRow + 3) {
        row = base + total.Row + in_.Period.DayCount - 3;
      } else {
        continue;  // a brace cell in a pattern row was copied into the day rows as text
      }
      report.Cells(row, total.Column)
          .SetValue(Variant(SumFormula(total.ColumnRef, firstDay, lastDay)));
    }
  }

  const BlockFillInput& in_;
  const TemplateLayout& layout_;
  ExchangedRestDays exchangedRest_;
  FilledReport report_;
  int32_t rowCount_ = 0;
  std::vector<int16_t> widths_, heights_;
  std::string copyRange_;
  size_t empIdColumn_ = 0, wkDateColumn_ = 0, holidayColumn_ = 0;
  std::vector<size_t> fieldColumns_;
  int32_t block_ = -1;
  int32_t blockStart_ = 0;
};

// A time of day written as text ("00:00", "0:00:00") that is midnight: punches stored as
// text count as the time they read as, and midnight is the day count 0.
bool IsMidnightText(std::string_view text) {
  const std::string trimmed = Trim(text);
  size_t colons = 0, digits = 0;
  for (char c : trimmed) {
    if (c == ':') {
      if (digits == 0 || digits > 2) return false;
      ++colons;
      digits = 0;
    } else if (c == '0') {
      ++digits;
    } else {
      return false;
    }
  }
  return (colons == 1 || colons == 2) && digits == 2;
}

}  // namespace

bool ShowsEmpty(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return true;
  if (value.IsNumeric()) return value.ToDouble() == 0.0;
  if (!value.IsText()) return false;
  if (IsNumericText(value.Text())) return value.ToDouble() == 0.0;
  return IsMidnightText(value.Text());
}

FilledReport FillEmployeeBlocks(const BlockFillInput& input) {
  return BlockFiller(input).Run();
}

}  // namespace tally::monthly
