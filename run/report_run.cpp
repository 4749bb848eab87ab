#include "run/report_run.h"

#include <exception>
#include <filesystem>
#include <new>
#include <utility>

#include "resources/content_texts.h"
#include "resources/hand_over_text.h"
#include "spreadsheet/application.h"
#include "spreadsheet/content_error.h"
#include "spreadsheet/viewer.h"
#include "spreadsheet/workbook.h"
#include "template/template_checks.h"
#include "template/template_format.h"

namespace tally::run {

namespace {

// The refused-template and empty-result ending: the copy is saved as the scan left it and
// the application goes.
void SaveAndQuit(sheet::Application& app, sheet::Workbook& book) {
  book.Save();
  app.CloseAll();
  app.Quit();
}

// Nobody answers a trial: each box is kept, the default answer given.
class CollectedBoxes : public frame::Dialogs {
 public:
  explicit CollectedBoxes(std::vector<std::string>& texts) : texts_(&texts) {}
  frame::Answer MessageBox(const std::string& text, frame::Buttons buttons, const std::string&,
                           frame::Icon) override {
    texts_->push_back(text);
    return buttons == frame::Buttons::YesNo ? frame::Answer::No : frame::Answer::Ok;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&,
                                      const std::string&) override {
    return std::nullopt;
  }

 private:
  std::vector<std::string>* texts_;
};

// The content error being handled, if that is what it is.
std::optional<sheet::ContentError> CurrentContentError() {
  try {
    throw;
  } catch (const sheet::ContentError& fault) {
    return fault;
  } catch (...) {
    return std::nullopt;
  }
}

// Content the format cannot hold, named where the user finds it: the template's sheet and
// cell, or the employee and field whose value the run wrote. Without the generator's map the
// report's cell would mislead: the plain error is shown.
std::optional<std::string> ContentFailureText(const sheet::ContentError& fault,
                                              const ReportOrigins* origins, const ReportRun& run) {
  if (!origins) return std::nullopt;
  const int16_t language = run.Messages().Language();
  const std::optional<CellOrigin> origin =
      fault.Sheet().empty() ? std::optional<CellOrigin>(CellOrigin{})
                            : origins->OriginOf(fault.Sheet(), fault.AtCell() ? fault.Row() : 0,
                                                fault.AtCell() ? fault.Column() : 0);
  if (!origin) return std::nullopt;
  std::string text;
  if (origin->written) {
    text = res::WrittenContentText(language, run.ReportPath(), fault.Sheet(),
                                   sheet::CellAddress(fault.Row(), fault.Column()),
                                   origin->employee, origin->field, fault.Reason());
  } else {
    const std::string cell = origin->row > 0 && origin->column > 0
                                 ? sheet::CellAddress(origin->row, origin->column)
                                 : std::string();
    text =
        res::TemplateContentText(language, run.TemplatePath(), origin->sheet, cell, fault.Reason());
  }
  return Error(fault.Number(), text).Report(":");
}

}  // namespace

TrialOutcome TrialReport(const frame::PluginContext& context, const RunMessages& ids,
                         const std::string& templatePath, const std::string& scratchPath,
                         ReportSteps& steps) {
  TrialOutcome outcome;
  frame::PluginContext unattended = context;
  unattended.UserDialogs = std::make_shared<CollectedBoxes>(outcome.boxes);
  const RunResult result = RunReport(unattended, {}, ids, templatePath, scratchPath, steps);
  outcome.completed = result.count >= 0;
  return outcome;
}

db::Recordset TrialRecordset(const db::Recordset& statementResult,
                             const std::vector<TrialValues>& rows) {
  const std::vector<std::string>& columns = statementResult.ColumnNames();
  std::vector<std::vector<Variant>> filled;
  for (const TrialValues& values : rows) {
    std::vector<Variant> row(columns.size());
    for (const auto& [name, value] : values) {
      const int at = statementResult.ColumnIndex(name);
      if (at >= 0) row[static_cast<size_t>(at)] = value;
    }
    filled.push_back(std::move(row));
  }
  return db::Recordset(columns, std::move(filled));
}

Error CurrentError(const std::string& templatePath) {
  try {
    throw;
  } catch (const Error& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return Error(errc::kOutOfMemory, "Out of memory making the report from " + templatePath);
  } catch (const std::exception& failure) {
    return Error(errc::kInvalidArgument, failure.what());
  } catch (...) {
    return Error(errc::kInternalError, "Internal error");
  }
}

ReportRun::ReportRun(const frame::PluginContext& context, const RunMessages& ids,
                     std::string templatePath, std::string outputPath)
    : context_(&context),
      ids_(ids),
      templatePath_(std::move(templatePath)),
      outputPath_(std::move(outputPath)),
      reportPath_(outputPath_) {}

db::Connection& ReportRun::Connection() const {
  if (!context_->Connection) {
    throw Error(errc::kObjectVariableNotSet, "Object variable not set: Connection");
  }
  return *context_->Connection;
}

void ReportRun::Tell(const std::string& text) const {
  if (frame::Dialogs* dialogs = UserDialogs()) {
    dialogs->MessageBox(text, frame::Buttons::Ok, Messages().Text(ids_.noticeTitle));
  }
}

void ReportRun::HandOver(const std::function<void()>& show) const {
  try {
    show();
  } catch (const sheet::ViewerError& refused) {
    // Saved all the same: the user is told where the report is.
    Tell(res::ViewerFailureText(Messages().Language(), refused.File().string(), refused.Program(),
                                refused.Started()));
  }
}

void PassOver(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception&) {
    // Skipped; the next step runs.
  }
}

std::optional<std::string> ReportSteps::FailureText(const Error&, const ReportRun&) const {
  return std::nullopt;
}

const ReportOrigins* ReportSteps::Origins() const {
  return nullptr;
}

RunResult RunReport(const frame::PluginContext& context, const SpreadsheetStarter& spreadsheet,
                    const RunMessages& ids, const std::string& templatePath,
                    const std::string& outputPath, ReportSteps& steps) {
  RunResult result;
  result.reportPath = outputPath;
  if (!context.Messages) return result;  // nothing could be told to the user
  ReportRun run(context, ids, templatePath, outputPath);
  const res::MessageTable& messages = *context.Messages;

  std::error_code ec;
  if (!std::filesystem::is_regular_file(templatePath, ec)) {
    run.Tell(messages.Text(ids.templateMissing) + "\n" + templatePath);
    return result;
  }
  try {
    try {
      run.reportPath_ = tmpl::CopyTemplate(templatePath, outputPath).string();
    } catch (const tmpl::TemplateRefused& refused) {
      throw tmpl::AboutTemplate(refused, templatePath, outputPath, messages.Language());
    }
    result.reportPath = run.reportPath_;
    run.app_ = spreadsheet ? spreadsheet() : std::make_shared<sheet::Application>();
    run.app_->SetVisible(false);
    try {
      run.app_->Open(run.reportPath_);
    } catch (const Error& error) {
      throw tmpl::AboutTemplate(error, templatePath, run.reportPath_, messages.Language());
    }
    run.book_ = run.app_->ActiveWorkbook();
    if (!run.book_) {
      throw Error(errc::kObjectVariableNotSet, "Object variable not set: ActiveWorkbook");
    }
    run.templateSheet_ = &run.book_->ActiveSheet();

    const std::vector<std::string> refusals = steps.Scan(run);
    if (!refusals.empty()) {
      for (const std::string& refusal : refusals) run.Tell(refusal);
      SaveAndQuit(*run.app_, *run.book_);
      return result;
    }
    if (!steps.Query(run)) {
      result.statusText = messages.Text(ids.noRecords);
      SaveAndQuit(*run.app_, *run.book_);
      return result;
    }
    result.count = steps.Fill(run);
    return result;
  } catch (...) {
    // Letting the application go closes nothing on disk: the output stays the unfilled copy.
    const Error error = CurrentError(templatePath);
    const std::optional<sheet::ContentError> content = CurrentContentError();
    run.app_.reset();
    std::string text = error.Report(":");
    try {
      if (auto own = steps.FailureText(error, run)) {
        text = *std::move(own);
      } else if (content) {
        if (auto named = ContentFailureText(*content, steps.Origins(), run)) text = *named;
      }
    } catch (const std::exception&) {
      // The plain error still reaches the user.
    }
    if (frame::Dialogs* dialogs = run.UserDialogs()) {
      dialogs->MessageBox(text, frame::Buttons::OkCancel, messages.Text(ids.noticeTitle));
    }
    result.count = -1;
    return result;
  }
}

}  // namespace tally::run
