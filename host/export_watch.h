#pragma once
// Follows one confirm of a scripted run: what the window was about to send, what the
// generator reported, and what that came to (the `done` event, the export log's outcome).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "database/connection.h"
#include "frame/window_driver.h"
#include "host/script_events.h"

namespace tally::host {

// The employees a confirm sends: the selected items of the list, or every item when none is
// selected, as the plug-ins collect them.
std::vector<frame::ListedEmployee> EmployeesSent(const frame::WindowState& state);

// The template a report was made from, told by the report's name: the one file of the Model
// folder that begins with the report's title and has the report's extension; "?" otherwise.
std::string TemplateOfReport(const std::filesystem::path& modelFolder,
                             const std::string& reportPath);

class ExportWatch {
 public:
  // At the confirm: the window's state and the count of cancelled dialogs so far.
  void Begin(const frame::WindowState& state, int cancellations);
  void Report(int32_t result, const std::string& path);
  // After the confirm. The left-out employees of a made report are looked up in `table`: over
  // the monthly window's dates, or for the summary window's year and month where the summary
  // picks its rows by employee.
  frame::ExportSummary Finish(const std::string& status, int cancellations,
                              db::Connection* connection, const std::string& table);

  bool Started() const { return started_; }
  double Seconds() const;

 private:
  std::vector<frame::ListedEmployee> LeftOut(db::Connection& connection,
                                             const std::string& table) const;

  bool started_ = false;
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point end_{};
  std::vector<frame::ListedEmployee> sent_;
  std::optional<Date> begin_;
  std::optional<Date> end_date_;
  bool summaryWindow_ = false;
  std::string yearText_;
  std::string monthText_;
  int cancellations_ = 0;
  std::optional<int32_t> result_;
  std::string path_;
};

// The outcome's exit code: 0 made (or no export asked for), 1 failed, 3 refused, 4 cancelled.
int ExitCodeOf(const std::string& outcome);

}  // namespace tally::host
