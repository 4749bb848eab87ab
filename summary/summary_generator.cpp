#include "summary/summary_generator.h"

#include <optional>
#include <utility>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "database/sql_names.h"
#include "spreadsheet/application.h"
#include "spreadsheet/workbook.h"
#include "summary/column_alias.h"
#include "summary/file_title.h"
#include "summary/message_ids.h"
#include "summary/replace_res.h"
#include "summary/report_origins.h"
#include "summary/sheet_filling.h"
#include "summary/summary_query.h"
#include "summary/template_scan.h"
#include "template/template_format.h"

namespace tally::summary {

namespace {

// Scan, query and fill of one summary run.
class SummarySteps : public run::ReportSteps {
 public:
  SummarySteps(const SummaryPeriod& period, const std::vector<std::string>& employeeIds,
               frame::ProgressBar& progressBar, const std::string& tableName,
               const std::string& condition, bool trial = false)
      : period_(period),
        employeeIds_(employeeIds),
        progress_(progressBar),
        table_(tableName),
        condition_(condition),
        trial_(trial) {}

  std::vector<std::string> Scan(run::ReportRun& run) override {
    const frame::PluginContext& context = run.Context();
    const res::MessageTable& messages = run.Messages();
    origins_.Opened(run.TemplateSheet().Name());
    // The report sheet is named after the title: a name the workbook already holds would fail
    // only after the filling began, leaving an unfilled report.
    sheet::Workbook& book = run.Book();
    std::vector<std::string> otherSheets;
    for (int32_t i = 1; i <= book.SheetCount(); ++i) {
      if (&book.Sheet(i) != &run.TemplateSheet()) otherSheets.push_back(book.Sheet(i).Name());
    }
    if (auto clash = SheetTitleClash(context.HostTitle, messages.Text(msg::kTemplateSheet),
                                     otherSheets, run.TemplatePath(), messages.Language())) {
      return {*std::move(clash)};
    }
    db::Connection& connection = run.Connection();
    tmpl::FieldCatalogue catalogue(connection, table_);
    const FieldLookup lookup = [&](const std::string& caption, std::string& fieldType) {
      int16_t fieldLength = 0;
      return catalogue.Lookup(caption, fieldType, fieldLength);
    };
    SummaryScan scan = ScanSummaryTemplate(run.TemplateSheet(), messages, period_, lookup,
                                           tmpl::SelectListNamesFor(connection, table_));
    if (!scan.Accepted()) return std::move(scan.Refusals);
    layout_ = std::move(scan.Layout);
    origins_.Scanned(std::move(scan.SourceTexts));
    // The body field that shows the employee number names a data row after a failure.
    for (const tmpl::CaptionResolution& caption : scan.Captions) {
      if (!caption.Header && SameLetters(caption.Name, "EmpID")) {
        employeeColumn_ = ColumnAlias(caption.Column);
        break;
      }
    }
    return {};
  }

  bool Query(run::ReportRun& run) override {
    // Neither a condition nor an employee to restrict by: the employee list cannot be read.
    if (condition_.empty() && employeeIds_.empty()) {
      throw Error(errc::kSubscriptOutOfRange, "Subscript out of range: no employee number");
    }
    const std::string where = condition_.empty() ? EmployeeCondition(employeeIds_) : condition_;
    db::Connection& connection = run.Connection();
    records_.emplace(connection.Execute(SummaryStatement(
        layout_.SelectList, db::TableRef(connection, run.Context().ResultTable), where, period_)));
    // A trial fills two rows of empty values: the footer then moves as in any longer report.
    if (trial_) records_.emplace(run::TrialRecordset(*records_, {{}, {}}));
    return records_->RecordCount() >= 1;
  }

  int16_t Fill(run::ReportRun& run) override {
    ReportSheets sheets;
    sheets.RowEmployees = &origins_.RowEmployees();
    sheets.EmployeeColumn = employeeColumn_;
    origins_.Filling(layout_, run.Messages().Text(msg::kTemplateSheet), run.Context().HostTitle);
    const int16_t written =
        FillSummarySheet(run.Book(), run.TemplateSheet(), layout_, *records_, progress_,
                         run.Messages(), run.Context().HostTitle, sheets);
    FinishSummarySheet(run.App(), sheets, progress_);
    if (trial_) {
      run.Book().Save();
      return written;
    }
    // Showing the application saves the report; a report that cannot be saved is lost, so
    // that failure is not passed over like the other finishing steps.
    run.HandOver([&] { run.App().SetVisible(true); });
    return written;
  }

  const run::ReportOrigins* Origins() const override { return &origins_; }

  // A path not found names both files (message 1038).
  std::optional<std::string> FailureText(const Error& error,
                                         const run::ReportRun& run) const override {
    if (error.Number() != errc::kPathNotFound) return std::nullopt;
    return ReplaceRes(run.Context(), run.Messages().Text(msg::kPathNotFound),
                      {kBoxLineBreak, run.TemplatePath() + kBoxLineBreak, run.OutputPath()});
  }

 private:
  const SummaryPeriod& period_;
  const std::vector<std::string>& employeeIds_;
  frame::ProgressBar& progress_;
  const std::string& table_;
  const std::string& condition_;
  bool trial_;
  SummaryLayout layout_;
  std::optional<db::Recordset> records_;
  SummaryOrigins origins_;
  std::string employeeColumn_;  // the records' column of the employee number, if any
};

constexpr run::RunMessages kRunMessages{msg::kNoticeTitle, msg::kTemplateMissing, msg::kNoRecords};

}  // namespace

SummaryGenerator::SummaryGenerator(const frame::PluginContext& context,
                                   SpreadsheetStarter spreadsheet)
    : context_(&context), spreadsheet_(std::move(spreadsheet)) {}

SummaryRunResult SummaryGenerator::GenerateSummaryReport(
    const SummaryPeriod& period, const std::vector<std::string>& employeeIds,
    frame::ProgressBar& progressBar, const std::string& templatePath, const std::string& outputPath,
    const std::string& tableName, const std::string& condition) const {
  SummarySteps steps(period, employeeIds, progressBar, tableName, condition);
  return run::RunReport(*context_, spreadsheet_, kRunMessages, templatePath, outputPath, steps);
}

run::TrialOutcome SummaryGenerator::TrialRun(const SummaryPeriod& period,
                                             const std::string& templatePath,
                                             const std::string& scratchPath,
                                             const std::string& tableName) const {
  run::SilentProgress progress;
  const std::vector<std::string> noEmployee;
  const std::string noRow = "1=0";  // the statement runs once, for its columns
  SummarySteps steps(period, noEmployee, progress, tableName, noRow, /*trial=*/true);
  return run::TrialReport(*context_, kRunMessages, templatePath, scratchPath, steps);
}

}  // namespace tally::summary
