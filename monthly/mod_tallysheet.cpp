#include "monthly/mod_tallysheet.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>

#include "automation/error.h"
#include "database/sql_names.h"
#include "monthly/attendance_query.h"
#include "monthly/block_filling.h"
#include "monthly/day_rows.h"
#include "monthly/message_ids.h"
#include "monthly/report_finishing.h"
#include "monthly/template_scan.h"
#include "spreadsheet/application.h"
#include "spreadsheet/workbook.h"
#include "template/template_checks.h"

namespace tally::monthly {

namespace {

// Anything that is not already one of ours becomes an Error with a runtime number.
Error AsError(const std::exception& failure, const std::string& templatePath) {
  if (const auto* error = dynamic_cast<const Error*>(&failure)) return *error;
  if (dynamic_cast<const std::bad_alloc*>(&failure))
    return Error(errc::kOutOfMemory, "Out of memory making the report from " + templatePath);
  return Error(errc::kInvalidArgument, failure.what());
}

// The rejected-template and empty-result ending: the copy is saved as the scan left it and
// the spreadsheet application is quit.
void SaveAndQuit(sheet::Application& app, sheet::Workbook& book) {
  book.Save();
  app.CloseAll();
  app.Quit();
}

}  // namespace

modTallysheet::modTallysheet(const frame::PluginContext& context, SpreadsheetStarter spreadsheet)
    : context_(&context), spreadsheet_(std::move(spreadsheet)) {
  // Calling an empty std::function throws bad_function_call, so the default starter is put in here
  // and the run needs no check.
  if (!spreadsheet_) spreadsheet_ = [] { return std::make_shared<sheet::Application>(); };
}

int16_t modTallysheet::GenerateMonthlyReport(const std::vector<std::string>& employeeIds,
                                             frame::ProgressBar& progressBar,
                                             const std::string& templatePath,
                                             const std::string& outputPath,
                                             const std::string& resultTable) {
  statusText_.clear();
  reportPath_ = outputPath;
  if (!context_->Messages) return -1;  // no message table: nothing could be told to the user
  const res::MessageTable& messages = *context_->Messages;
  frame::Dialogs* dialogs = context_->UserDialogs.get();
  const std::string& title = messages.Text(msg::kNoticeTitle);
  auto tell = [&](const std::string& text, frame::Buttons buttons) {
    if (dialogs) dialogs->MessageBox(text, buttons, title);
  };

  std::error_code ec;
  if (!std::filesystem::is_regular_file(templatePath, ec)) {
    tell(messages.Text(msg::kTemplateMissing) + "\n" + templatePath, frame::Buttons::Ok);
    return -1;
  }

  // Everything up to the finishing steps ends in the error ending below. Dropping the
  // application there closes nothing on disk: the output stays the unfilled template copy.
  std::shared_ptr<sheet::Application> app;
  try {
    try {
      reportPath_ = tmpl::CopyTemplate(templatePath, outputPath).string();
    } catch (const tmpl::TemplateRefused& refused) {
      throw tmpl::AboutTemplate(refused, templatePath, outputPath, messages.Language());
    }
    app = spreadsheet_();
    app->SetVisible(false);
    try {
      app->Open(reportPath_);
    } catch (const Error& error) {
      throw tmpl::AboutTemplate(error, templatePath, reportPath_, messages.Language());
    }
    sheet::Workbook& book = *app->ActiveWorkbook();
    sheet::Worksheet& templateSheet = book.ActiveSheet();

    if (!context_->Connection) {
      throw Error(errc::kObjectRequired, "Object required: the host's database connection");
    }
    db::Connection& connection = *context_->Connection;
    tmpl::FieldCatalogue catalogue(connection, resultTable);
    const FieldLookup lookup = [&](const std::string& caption, std::string& fieldType) {
      int16_t fieldLength = 0;
      return catalogue.Lookup(caption, fieldType, fieldLength);
    };
    const MonthlyScan scan = ScanMonthlyTemplate(templateSheet, messages, lookup,
                                                 tmpl::SelectListNamesFor(connection, resultTable));
    if (!scan.Accepted()) {
      for (const std::string& refusal : scan.Refusals) tell(refusal, frame::Buttons::Ok);
      SaveAndQuit(*app, book);
      return -1;
    }
    const TemplateLayout& layout = scan.Layout;

    FilledReport report;
    {
      const db::Recordset rows = connection.Execute(
          AttendanceStatement(layout.SelectList, db::TableRef(connection, resultTable), employeeIds,
                              period_.BeginDate, period_.EndDate, context_->DateDelimiter));
      if (rows.RecordCount() < 1) {
        statusText_ = messages.Text(msg::kNoRecords);
        SaveAndQuit(*app, book);
        return -1;
      }
      ExpandDayRows(templateSheet, layout, period_.BeginDate, period_.DayCount);
      report = FillEmployeeBlocks({*app, book, templateSheet, layout, period_, messages, connection,
                                   context_->DateDelimiter, rows, employeeIds, progressBar});
    }  // the rows are written: let them go before the save
    return FinishReport({*app, book, templateSheet, report, layout.PreviewAfterRun, progressBar,
                         dialogs, messages});
  } catch (const std::exception& failure) {
    app.reset();
    tell(AsError(failure, templatePath).Report(":"), frame::Buttons::OkCancel);
    return -1;
  }
}

}  // namespace tally::monthly
