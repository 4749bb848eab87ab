// tally_userpath_generator: the generator alone on a sample application folder, with the
// employees and the period a user's run of `tallyhost run` would send it, so that the two can
// be set side by side (bench/userpath/run.sh). Prints one JSON line.
//
//   tally_userpath_generator monthly APP TEMPLATE OUT BEGIN END YEAR MONTH
//   tally_userpath_generator summary APP TEMPLATE OUT YEAR MONTH TITLE TABLE

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "automation/calendar.h"
#include "bench/common/run_support.h"
#include "database/connection.h"
#include "database/recordset.h"
#include "frame/plugin_context.h"
#include "hostkit/components.h"
#include "monthly/monthly_generator.h"
#include "resources/message_table.h"
#include "summary/summary_generator.h"

namespace {

using namespace tally;

// Every active employee, as the root node of the organisation tree lists them for admin.
std::vector<std::string> AllEmployees(db::Connection& connection) {
  std::vector<std::string> ids;
  db::Recordset found = connection.Execute("select EmpID from PersInfo order by EmpID");
  for (; !found.AtEnd(); found.MoveNext()) ids.push_back(found.Fields().Item(0).Value().ToText());
  return ids;
}

int Usage() {
  std::cerr << "Usage: tally_userpath_generator monthly APP TEMPLATE OUT BEGIN END YEAR MONTH\n"
               "       tally_userpath_generator summary APP TEMPLATE OUT YEAR MONTH TITLE TABLE\n";
  return 2;
}

int Run(int argc, char** argv) {
  if (argc != 9) return Usage();
  const std::string kind = argv[1];
  const std::filesystem::path app = argv[2];
  const std::string templatePath = argv[3];
  const std::string output = argv[4];
  if (kind != "monthly" && kind != "summary") return Usage();

  frame::PluginContext context;
  context.Connection = db::OpenConnection("sqlite:" + (app / "host.db").string(), true);
  auto dialogs = std::make_shared<bench::StderrDialogs>();
  context.UserDialogs = dialogs;
  context.DateDelimiter = "'";  // as the window sets it for SQLite
  hostkit::RegisterHostComponents(context.Connection);
  std::vector<std::string> ids = AllEmployees(*context.Connection);
  bench::NoProgress progress;
  std::filesystem::remove(output);

  int16_t result = -1;
  const auto start = std::chrono::steady_clock::now();
  if (kind == "monthly") {
    context.Messages = &res::MonthlyMessages(res::kTraditional);
    context.ResultTable = "AttenResult";
    monthly::MonthlyGenerator module(context);
    monthly::MonthlyPeriod period;
    const auto begin = ParseDate(argv[5]);
    const auto end = ParseDate(argv[6]);
    if (!begin || !end) return Usage();
    period.BeginDate = *begin;
    period.EndDate = *end;
    period.DayCount = static_cast<int16_t>(DayDifference(*begin, *end) + 1);
    period.YearText = argv[7];
    period.MonthText = argv[8];
    result =
        module.GenerateMonthlyReport(period, ids, progress, templatePath, output, "AttenResult")
            .count;
  } else {
    context.Messages = &res::SummaryMessages(res::kTraditional);
    context.HostTitle = argv[7];
    context.ResultTable = argv[8];
    summary::SummaryGenerator module(context);
    const summary::SummaryPeriod period = summary::MakeSummaryPeriod(argv[5], argv[6], argv[7]);
    result = module.GenerateSummaryReport(period, ids, progress, templatePath, output, argv[8], "")
                 .count;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "{\"kind\":\"%s\",\"employees\":%zu,\"result\":%d,\"seconds\":%.3f,"
      "\"peak_rss_mb\":%.1f}\n",
      kind.c_str(), ids.size(), result, seconds, bench::PeakResidentMegabytes());
  return result >= 0 && !dialogs->Shown() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "tally_userpath_generator: " << failure.what() << "\n";
    return 1;
  }
}
