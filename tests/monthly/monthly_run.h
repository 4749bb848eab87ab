#pragma once
// A monthly generator run on a sample database in a per-test folder: the plug-in context,
// the recording dialogs and progress bar, and helpers to run and inspect.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame/plugin_context.h"
#include "tests/common/recording_dialogs.h"
#include "tests/common/recording_progress.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/test_servers.h"
#include "tests/monthly/generator_runner.h"

namespace tally::testing {

// Where make_templates.py put the templates.
std::filesystem::path SampleTemplate(const std::string& extension,
                                     const std::string& stem = "考勤月報表");
std::filesystem::path Fixture(const std::string& name);

class MonthlyRun {
 public:
  // Writes a sample database of that many employees into the folder and opens it read-only.
  // With odbc the run reads the same file through unixODBC and the SQLite ODBC driver.
  MonthlyRun(const ScratchFolder& folder, int employees = 24, int16_t language = 1028,
             bool odbc = false);
  // The same sample data in a database of its own on a test server ("postgresql",
  // "mariadb"), which the run reads; the SQLite file stays beside it with the same data.
  MonthlyRun(const ScratchFolder& folder, const std::string& server, int employees = 24);
  ~MonthlyRun();

  // 26 January to 25 February 2024, the month text "1".
  void SetPeriod(const std::string& begin, const std::string& end, const std::string& year,
                 const std::string& month);

  int16_t Generate(const std::vector<std::string>& employees,
                   const std::filesystem::path& templatePath, const std::string& output);

  // Runs a statement on a writable connection to the same file, and to the server database
  // when there is one (test data changes).
  void Change(const std::string& sql);
  // How many statements the plug-in's connection ran whose text holds `part`.
  size_t StatementsWith(const std::string& part) const;
  // First column of a query, as texts.
  std::vector<std::string> Column(const std::string& sql);

  std::filesystem::path Output(const std::string& name) const { return folder_ / name; }
  const std::filesystem::path& Database() const { return database_; }
  monthly::GeneratorRunner& Module() { return *module_; }
  RecordingDialogs& Dialogs() { return *dialogs_; }
  RecordingProgressBar& Progress() { return progress_; }
  frame::PluginContext& Context() { return context_; }
  ServerDatabase* Server() { return server_.get(); }

 private:
  std::filesystem::path folder_;
  std::filesystem::path database_;
  std::shared_ptr<std::vector<std::string>> statements_;
  frame::PluginContext context_;
  std::shared_ptr<RecordingDialogs> dialogs_;
  RecordingProgressBar progress_;
  std::unique_ptr<monthly::GeneratorRunner> module_;
  std::unique_ptr<ServerDatabase> server_;
};

// Runs tests/monthly/check_monthly_report.py; its output goes into *report.
int RunReportCheck(const std::filesystem::path& report, const std::filesystem::path& database,
                   const std::string& begin, const std::string& end,
                   const std::vector<std::string>& employees, std::string* output);

// Runs tests/common/compare_workbooks.py (openpyxl or xlrd): 0 when both hold the same cells.
int CompareWorkbooks(const std::filesystem::path& expected, const std::filesystem::path& actual,
                     std::string* output);

bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tally::testing
