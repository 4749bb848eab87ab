#include "summary/mod_tallysheet.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>

#include "automation/error.h"
#include "database/sql_names.h"
#include "frame/messages.h"
#include "resources/hand_over_text.h"
#include "spreadsheet/application.h"
#include "spreadsheet/viewer.h"
#include "summary/file_title.h"
#include "summary/message_ids.h"
#include "summary/replace_res.h"
#include "summary/sheet_filling.h"
#include "summary/summary_query.h"
#include "summary/template_scan.h"
#include "template/template_checks.h"
#include "template/template_format.h"

namespace tally::summary {

namespace {

// Rejected template or nothing to output: the emptied copy is saved and the application
// goes away.
// The exception being handled, as the runtime's error.
Error CurrentError(const std::string& templatePath) {
  try {
    throw;
  } catch (const Error& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return Error(errc::kOutOfMemory, "Out of memory making the report from " + templatePath);
  } catch (const std::exception& failure) {
    return Error(errc::kInternalError, failure.what());
  } catch (...) {
    return Error(errc::kInternalError, "Internal error");
  }
}

void EndWithoutReport(sheet::Application& app, sheet::Workbook& book) {
  book.Save();
  app.CloseAll();
  app.Quit();
}

}  // namespace

modTallysheet::modTallysheet(const frame::PluginContext& context, SpreadsheetStarter spreadsheet)
    : context_(&context), spreadsheet_(std::move(spreadsheet)) {
  if (!spreadsheet_) spreadsheet_ = [] { return std::make_shared<sheet::Application>(); };
}

int16_t modTallysheet::GenerateSummaryReport(std::vector<std::string>& employeeIds,
                                             frame::ProgressBar& progressBar,
                                             const std::string& templatePath,
                                             const std::string& outputPath,
                                             const std::string& tableName,
                                             const std::string& condition) {
  const frame::PluginContext& context = *context_;
  frame::Dialogs& dialogs = DialogsOf(context);
  statusText_.clear();
  reportPath_ = outputPath;
  // Held only for the run: on the failure path the references simply go, nothing is saved.
  std::shared_ptr<sheet::Application> app;
  try {
    const res::MessageTable& messages = frame::MessageTableOf(context);
    const std::string& boxTitle = messages.Text(msg::kNoticeTitle);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(templatePath, ec)) {
      dialogs.MessageBox(messages.Text(msg::kTemplateMissing) + "\n" + templatePath,
                         frame::Buttons::Ok, boxTitle);
      return -1;
    }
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
    sheet::Workbook* book = app->ActiveWorkbook();
    if (!book) throw Error(errc::kObjectVariableNotSet, "Object variable not set: ActiveWorkbook");
    sheet::Worksheet& templateSheet = book->ActiveSheet();
    // The report sheet is named after the title: a name the workbook already holds would fail
    // only after the filling began, leaving an unfilled report.
    std::vector<std::string> otherSheets;
    for (int32_t i = 1; i <= book->SheetCount(); ++i) {
      if (&book->Sheet(i) != &templateSheet) otherSheets.push_back(book->Sheet(i).Name());
    }
    if (const auto clash = SheetTitleClash(context.HostTitle, messages.Text(msg::kTemplateSheet),
                                           otherSheets, templatePath, messages.Language())) {
      dialogs.MessageBox(*clash, frame::Buttons::Ok, boxTitle);
      app->CloseAll();
      app->Quit();
      app.reset();
      std::filesystem::remove(reportPath_, ec);
      return -1;
    }

    if (!context.Connection)
      throw Error(errc::kObjectVariableNotSet, "Object variable not set: Connection");
    db::Connection& connection = *context.Connection;
    tmpl::FieldCatalogue catalogue(connection, tableName);
    const FieldLookup lookup = [&](const std::string& caption, std::string& fieldType) {
      int16_t fieldLength = 0;
      return catalogue.Lookup(caption, fieldType, fieldLength);
    };
    SummaryScan scan = ScanSummaryTemplate(templateSheet, messages, period_, lookup,
                                           tmpl::SelectListNamesFor(connection, tableName));
    if (!scan.Accepted()) {
      for (const std::string& refusal : scan.Refusals) {
        dialogs.MessageBox(refusal, frame::Buttons::Ok, boxTitle);
      }
      EndWithoutReport(*app, *book);
      return -1;
    }

    // Neither a condition nor an employee to restrict by: there is nothing to report.
    if (condition.empty() && employeeIds.empty()) {
      statusText_ = messages.Text(msg::kNoRecords);
      EndWithoutReport(*app, *book);
      return -1;
    }
    const std::string where = condition.empty() ? EmployeeCondition(employeeIds) : condition;
    db::Recordset records = connection.Execute(SummaryStatement(
        scan.Layout.SelectList, db::TableRef(connection, context.ResultTable), where, period_));
    if (records.RecordCount() < 1) {
      statusText_ = messages.Text(msg::kNoRecords);
      EndWithoutReport(*app, *book);
      return -1;
    }

    ReportSheets sheets;
    const int16_t written = FillSummarySheet(*book, templateSheet, scan.Layout, records,
                                             progressBar, messages, context.HostTitle, sheets);
    FinishSummarySheet(*app, sheets, progressBar);
    // Showing the application saves the report; a report that cannot be saved is lost, so
    // that failure is not passed over like the other finishing steps.
    try {
      app->SetVisible(true);
    } catch (const sheet::ViewerError& refused) {
      // Saved all the same: the user is told where the report is.
      dialogs.MessageBox(res::ViewerFailureText(messages.Language(), refused.File().string(),
                                                refused.Program(), refused.Started()),
                         frame::Buttons::Ok, boxTitle);
    }
    return written;
  } catch (...) {
    app.reset();
    ReportFailure(CurrentError(templatePath), templatePath, outputPath);
    return -1;
  }
}

void modTallysheet::ReportFailure(const Error& error, const std::string& templatePath,
                                  const std::string& outputPath) const {
  const frame::PluginContext& context = *context_;
  std::string text = error.Report(":");
  std::string title;
  try {
    const res::MessageTable& messages = frame::MessageTableOf(context);
    title = messages.Text(msg::kNoticeTitle);
    if (error.Number() == errc::kPathNotFound) {
      text = ReplaceRes(context, messages.Text(msg::kPathNotFound),
                        {kBoxLineBreak, templatePath + kBoxLineBreak, outputPath});
    }
  } catch (const std::exception&) {
    // Without the table or the language object the plain error still reaches the user.
  }
  // The answer has no effect.
  DialogsOf(context).MessageBox(text, frame::Buttons::OkCancel, title);
}

}  // namespace tally::summary
