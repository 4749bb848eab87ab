#include "monthly/monthly_generator.h"

#include <optional>
#include <utility>

#include "database/sql_names.h"
#include "monthly/attendance_query.h"
#include "monthly/block_filling.h"
#include "monthly/day_rows.h"
#include "monthly/message_ids.h"
#include "monthly/report_finishing.h"
#include "monthly/report_origins.h"
#include "monthly/template_scan.h"
#include "spreadsheet/workbook.h"
#include "template/template_format.h"

namespace tally::monthly {

namespace {

// The made-up employees of a trial's blocks.
const std::vector<std::string> kTrialEmployees{"?", "??"};

// Scan, query and fill of one monthly run.
class MonthlySteps : public run::ReportSteps {
 public:
  // A trial fills one made-up attendance row and saves instead of handing over.
  MonthlySteps(const MonthlyPeriod& period, const std::vector<std::string>& employeeIds,
               frame::ProgressBar& progressBar, const std::string& resultTable, bool trial = false)
      : period_(period),
        employeeIds_(employeeIds),
        progress_(progressBar),
        table_(resultTable),
        trial_(trial) {}

  std::vector<std::string> Scan(run::ReportRun& run) override {
    origins_.Opened(run.TemplateSheet().Name());
    db::Connection& connection = run.Connection();
    tmpl::FieldCatalogue catalogue(connection, table_);
    const FieldLookup lookup = [&](const std::string& caption, std::string& fieldType) {
      int16_t fieldLength = 0;
      return catalogue.Lookup(caption, fieldType, fieldLength);
    };
    MonthlyScan scan = ScanMonthlyTemplate(run.TemplateSheet(), run.Messages(), lookup,
                                           tmpl::SelectListNamesFor(connection, table_));
    if (!scan.Accepted()) return std::move(scan.Refusals);
    layout_ = std::move(scan.Layout);
    origins_.Scanned(std::move(scan.SourceTexts));
    return {};
  }

  bool Query(run::ReportRun& run) override {
    db::Connection& connection = run.Connection();
    resultRef_ = db::TableRef(connection, table_);
    rows_.emplace(connection.Execute(
        AttendanceStatement(layout_.SelectList, resultRef_, employeeIds_, period_.BeginDate,
                            period_.EndDate, run.Context().DateDelimiter)));
    if (trial_) {
      // Two blocks: the second moves the block's cells as every longer report does.
      std::vector<run::TrialValues> rows;
      for (const std::string& id : kTrialEmployees) {
        rows.push_back({{"EmpID", Variant(id)}, {"WkDate", Variant(period_.BeginDate)}});
      }
      rows_.emplace(run::TrialRecordset(*rows_, rows));
    }
    return rows_->RecordCount() >= 1;
  }

  int16_t Fill(run::ReportRun& run) override {
    ExpandDayRows(run.TemplateSheet(), layout_, period_.BeginDate, period_.DayCount);
    origins_.Expanded(layout_, period_.BeginDate, period_.DayCount,
                      run.Messages().Text(msg::kTemplateSheet),
                      run.Messages().Text(msg::kReportTitle));
    const FilledReport report = FillEmployeeBlocks(
        {run.App(), run.Book(), run.TemplateSheet(), layout_, period_, run.Messages(),
         run.Connection(), run.Context().DateDelimiter, resultRef_, *rows_,
         trial_ ? kTrialEmployees : employeeIds_, progress_, origins_.Trace()});
    rows_.reset();  // the rows are written: let them go before the save
    if (trial_) {
      run.Book().Save();
      return report.BlocksWritten;
    }
    return FinishReport({run, report, layout_.PreviewAfterRun, progress_});
  }

  const run::ReportOrigins* Origins() const override { return &origins_; }

 private:
  const MonthlyPeriod& period_;
  const std::vector<std::string>& employeeIds_;
  frame::ProgressBar& progress_;
  const std::string& table_;
  std::string resultRef_;  // the result table as the attendance statement names it
  bool trial_;
  TemplateLayout layout_;
  std::optional<db::Recordset> rows_;
  MonthlyOrigins origins_;
};

constexpr run::RunMessages kRunMessages{msg::kNoticeTitle, msg::kTemplateMissing, msg::kNoRecords};

}  // namespace

MonthlyGenerator::MonthlyGenerator(const frame::PluginContext& context,
                                   SpreadsheetStarter spreadsheet)
    : context_(&context), spreadsheet_(std::move(spreadsheet)) {}

MonthlyRunResult MonthlyGenerator::GenerateMonthlyReport(
    const MonthlyPeriod& period, const std::vector<std::string>& employeeIds,
    frame::ProgressBar& progressBar, const std::string& templatePath, const std::string& outputPath,
    const std::string& resultTable) const {
  MonthlySteps steps(period, employeeIds, progressBar, resultTable);
  return run::RunReport(*context_, spreadsheet_, kRunMessages, templatePath, outputPath, steps);
}

run::TrialOutcome MonthlyGenerator::TrialRun(const MonthlyPeriod& period,
                                             const std::string& templatePath,
                                             const std::string& scratchPath,
                                             const std::string& resultTable) const {
  run::SilentProgress progress;
  const std::vector<std::string> noEmployee;
  MonthlySteps steps(period, noEmployee, progress, resultTable, /*trial=*/true);
  return run::TrialReport(*context_, kRunMessages, templatePath, scratchPath, steps);
}

}  // namespace tally::monthly
