#include "host/export_watch.h"

#include <algorithm>
#include <set>

#include "automation/ascii_case.h"
#include "host/attendance_coverage.h"
#include "host/cli_text.h"

namespace tally::host {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A list item is the number, five blanks, then the name.
frame::ListedEmployee Split(const std::string& item) {
  const size_t blanks = item.find("     ");
  if (blanks == std::string::npos) return {{}, Trimmed(item)};
  return {Trimmed(item.substr(0, blanks)), Trimmed(item.substr(blanks))};
}

}  // namespace

std::vector<frame::ListedEmployee> EmployeesSent(const frame::WindowState& state) {
  std::vector<frame::ListedEmployee> sent;
  if (state.selected.empty()) {
    for (const auto& item : state.items) sent.push_back(Split(item));
  } else {
    for (int32_t index : state.selected) {
      if (index >= 0 && static_cast<size_t>(index) < state.items.size()) {
        sent.push_back(Split(state.items[static_cast<size_t>(index)]));
      }
    }
  }
  return sent;
}

std::string TemplateOfReport(const std::filesystem::path& modelFolder,
                             const std::string& reportPath) {
  const std::filesystem::path report(reportPath);
  std::string stem = report.stem().string();
  // TITLE_STAMP_COUNT
  for (int part = 0; part < 2; ++part) {
    const size_t cut = stem.rfind('_');
    if (cut == std::string::npos) return "?";
    stem.erase(cut);
  }
  const std::string extension = report.extension().string();
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(modelFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(stem) && SameLetters(entry.path().extension().string(), extension)) {
      found.push_back(name);
    }
  }
  return found.size() == 1 ? found.front() : "?";
}

void ExportWatch::Begin(const frame::WindowState& state, int cancellations) {
  started_ = true;
  start_ = std::chrono::steady_clock::now();
  end_ = start_;
  sent_ = EmployeesSent(state);
  begin_ = state.begin;
  end_date_ = state.end;
  // Only the summary window has a title box.
  summaryWindow_ = state.title.has_value();
  yearText_ = state.yearText;
  monthText_ = state.monthText;
  cancellations_ = cancellations;
  result_.reset();
  path_.clear();
}

void ExportWatch::Report(int32_t result, const std::string& path) {
  result_ = result;
  path_ = path;
}

double ExportWatch::Seconds() const {
  return std::chrono::duration<double>(end_ - start_).count();
}

std::vector<frame::ListedEmployee> ExportWatch::LeftOut(db::Connection& connection,
                                                        const std::string& table) const {
  std::vector<std::string> ids;
  for (const auto& employee : sent_) ids.push_back(employee.id);
  std::set<std::string> covered;
  if (begin_ && end_date_) {
    covered = EmployeesWithAttendance(connection, table, ids, *begin_, *end_date_);
  } else if (summaryWindow_ && SummaryHasEmployeeColumn(connection, table)) {
    covered = EmployeesWithSummary(connection, table, ids, yearText_, monthText_);
  } else {
    // A summary by group rows (no EmpID) leaves out nobody it could name.
    return {};
  }
  std::vector<frame::ListedEmployee> leftOut;
  for (const auto& employee : sent_) {
    if (!covered.count(employee.id)) leftOut.push_back(employee);
  }
  return leftOut;
}

frame::ExportSummary ExportWatch::Finish(const std::string& status, int cancellations,
                                         db::Connection* connection, const std::string& table) {
  end_ = std::chrono::steady_clock::now();
  frame::ExportSummary summary;
  summary.status = status;
  summary.sent = static_cast<int32_t>(sent_.size());
  summary.result = result_;
  if (result_ && *result_ >= 0) {
    summary.outcome = "made";
    summary.path = path_;
    summary.blocks = *result_;
    if (connection) summary.leftOut = LeftOut(*connection, table);
  } else if (result_) {
    summary.outcome = "failed";
    std::error_code ec;
    if (std::filesystem::exists(path_, ec)) summary.unfilledCopy = path_;
  } else if (cancellations > cancellations_) {
    summary.outcome = "cancelled";
  } else {
    summary.outcome = "refused";
  }
  return summary;
}

int ExitCodeOf(const std::string& outcome) {
  if (outcome == "failed") return kExitFailed;
  if (outcome == "refused") return kExitRefused;
  if (outcome == "cancelled") return kExitCancelled;
  return kExitOk;
}

}  // namespace tally::host
