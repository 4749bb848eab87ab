// tally_kept_items_bench N TEMPLATE OUT: one monthly run over a sample database of N
// employees with the given template, into OUT. Run with the sample template and with
// tests/monthly/fixtures/kept_items.xlsx (a picture, notes, links, validations and
// conditional formats in the block), the difference is what carrying them costs per block.
// Prints one JSON line: blocks, seconds, ms per block, peak resident memory.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "automation/calendar.h"
#include "bench/common/run_support.h"
#include "database/connection.h"
#include "frame/plugin_context.h"
#include "monthly/monthly_generator.h"
#include "resources/message_table.h"
#include "samples/sample_database.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "Usage: tally_kept_items_bench N TEMPLATE OUT.xlsx\n";
    return 2;
  }
  const int n = std::stoi(argv[1]);
  const std::filesystem::path out = argv[3];
  const std::filesystem::path db = out.string() + ".db";
  std::filesystem::remove(db);
  std::filesystem::remove(out);
  tally::samples::SampleOptions options;
  options.employees = n;
  tally::samples::WriteSampleDatabase(db, options);

  tally::frame::PluginContext context;
  context.Connection = tally::db::OpenConnection("sqlite:" + db.string(), true);
  context.Messages = &tally::res::MonthlyMessages(tally::res::kTraditional);
  auto dialogs = std::make_shared<tally::bench::StderrDialogs>();
  context.UserDialogs = dialogs;
  context.DateDelimiter = "'";
  context.ResultTable = "AttenResult";

  std::vector<std::string> ids;
  tally::db::Recordset found = context.Connection->Execute(
      "select distinct EmpID from AttenResult where WkDate between '2024-01-26' and "
      "'2024-02-25' order by EmpID");
  for (; !found.AtEnd(); found.MoveNext()) ids.push_back(found.Fields().Item(0).Value().ToText());

  tally::monthly::MonthlyGenerator module(context);
  tally::monthly::MonthlyPeriod period;
  period.BeginDate = tally::MakeDate(2024, 1, 26);
  period.EndDate = tally::MakeDate(2024, 2, 25);
  period.DayCount = 31;
  period.YearText = "2024";
  period.MonthText = "1";

  tally::bench::NoProgress progress;
  const auto start = std::chrono::steady_clock::now();
  const int16_t blocks =
      module.GenerateMonthlyReport(period, ids, progress, argv[2], out.string(), "AttenResult")
          .count;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove(db);
  std::printf("{\"blocks\":%d,\"seconds\":%.3f,\"ms_per_block\":%.3f,\"peak_rss_mb\":%.1f}\n",
              blocks, seconds, blocks > 0 ? seconds * 1000.0 / blocks : 0.0,
              tally::bench::PeakResidentMegabytes());
  return blocks == static_cast<int16_t>(ids.size()) && !dialogs->Shown() ? 0 : 1;
}
