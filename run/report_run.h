#pragma once
// The one run of a report generator: template check, copy, open, the generator's own scan,
// query and fill, and the three endings (refused or empty, handed over, failed). Each
// generator supplies only its steps; the endings and their error numbers are written here.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/error.h"
#include "automation/variant.h"
#include "database/recordset.h"
#include "frame/dialogs.h"
#include "frame/plugin_context.h"
#include "resources/message_table.h"
#include "run/cell_origin.h"

namespace tally::sheet {
class Application;
class Workbook;
class Worksheet;
}  // namespace tally::sheet

namespace tally::db {
class Connection;
}  // namespace tally::db

namespace tally::run {

// Starts the spreadsheet engine for one run (tests hand in their own to watch it).
using SpreadsheetStarter = std::function<std::shared_ptr<sheet::Application>()>;

// What a run hands back: the count the generator reports, or -1 when it ended without a
// report; the status text is set only when there was nothing to output.
struct RunResult {
  int16_t count = -1;
  std::string statusText;
  std::string reportPath;  // where the report went: the output path, or the next free name
};

// The message numbers of a deliverable's table the run shows.
struct RunMessages {
  int16_t noticeTitle = 0;      // title of every box
  int16_t templateMissing = 0;  // no file at the template path; the path follows it
  int16_t noRecords = 0;        // the status text of an empty result
};

class ReportSteps;

// The open run, as the generator's steps see it.
class ReportRun {
 public:
  ReportRun(const frame::PluginContext& context, const RunMessages& ids, std::string templatePath,
            std::string outputPath);

  const frame::PluginContext& Context() const { return *context_; }
  const res::MessageTable& Messages() const { return *context_->Messages; }
  frame::Dialogs* UserDialogs() const { return context_->UserDialogs.get(); }
  const std::string& TemplatePath() const { return templatePath_; }
  const std::string& OutputPath() const { return outputPath_; }
  // Where the copy went: OutputPath, or the next free name when another export took it.
  const std::string& ReportPath() const { return reportPath_; }
  sheet::Application& App() const { return *app_; }
  sheet::Workbook& Book() const { return *book_; }
  sheet::Worksheet& TemplateSheet() const { return *templateSheet_; }
  // The host's connection; Error 91 when the host gave none.
  db::Connection& Connection() const;

  // A box with OK, titled with the deliverable's notice title.
  void Tell(const std::string& text) const;
  // Makes the application visible, which saves the report. A viewer that cannot show the
  // saved report is told in a box; any other failure goes to the error ending.
  void HandOver(const std::function<void()>& show) const;

 private:
  friend RunResult RunReport(const frame::PluginContext&, const SpreadsheetStarter&,
                             const RunMessages&, const std::string&, const std::string&,
                             ReportSteps&);
  const frame::PluginContext* context_;
  RunMessages ids_;
  std::string templatePath_;
  std::string outputPath_;
  std::string reportPath_;
  std::shared_ptr<sheet::Application> app_;
  sheet::Workbook* book_ = nullptr;
  sheet::Worksheet* templateSheet_ = nullptr;
};

// The steps a generator adds to the run.
class ReportSteps {
 public:
  virtual ~ReportSteps() = default;
  // Reads the template sheet of the copy; the refusals to show, none when it is accepted.
  virtual std::vector<std::string> Scan(ReportRun& run) = 0;
  // Runs the report's query; false when it found nothing to output.
  virtual bool Query(ReportRun& run) = 0;
  // Writes the report, finishes and hands it over; the count the run returns.
  virtual int16_t Fill(ReportRun& run) = 0;
  // The error ending's text for a failure, when the deliverable words it its own way.
  virtual std::optional<std::string> FailureText(const Error& error, const ReportRun& run) const;
  // How the report's cells map to the template's, for content the format cannot hold; none
  // when the generator keeps no such map.
  virtual const ReportOrigins* Origins() const;
};

// The whole run. A missing template is told and nothing is made; a refused template or an
// empty result saves the scanned copy and quits the application; any failure from the copy
// to the hand-over lets the application go unsaved and shows number:text in a box with OK
// and Cancel. Without a message table nothing could be told: the run does nothing.
RunResult RunReport(const frame::PluginContext& context, const SpreadsheetStarter& spreadsheet,
                    const RunMessages& ids, const std::string& templatePath,
                    const std::string& outputPath, ReportSteps& steps);

// A finishing step on its own: one that fails is passed over and the next one runs.
void PassOver(const std::function<void()>& step);

// A progress bar nobody sees, for a trial.
class SilentProgress : public frame::ProgressBar {
 public:
  void SetVisible(bool) override {}
  void SetRange(int32_t, int32_t) override {}
  void SetValue(int32_t) override {}
};

// A run with nobody to answer, on a scratch copy: every step of the run that can fail on the
// template alone. The texts of the boxes it showed, in order; a run that went through shows
// none.
struct TrialOutcome {
  bool completed = false;
  std::vector<std::string> boxes;
};
TrialOutcome TrialReport(const frame::PluginContext& context, const RunMessages& ids,
                         const std::string& templatePath, const std::string& scratchPath,
                         ReportSteps& steps);

// What a trial fills instead of the real result: the statement's columns and one row per
// entry of rows, of empty values but for those given by column name. Two rows or blocks move
// what the template holds the way every longer report moves it.
using TrialValues = std::vector<std::pair<std::string, Variant>>;
db::Recordset TrialRecordset(const db::Recordset& statementResult,
                             const std::vector<TrialValues>& rows);

// Any exception as the runtime's error: ours as it is, out of memory 7 naming the template,
// other standard failures 5 with their text, anything else 51.
Error CurrentError(const std::string& templatePath);

}  // namespace tally::run
