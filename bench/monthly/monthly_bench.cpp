// tally_monthly_bench DIR N FORMAT: one whole monthly run (template read, query, fill, write)
// on the workload that make_bench_workload.py wrote into DIR. Prints one JSON line: the wall
// time of GenerateMonthlyReport, the time per employee, the peak resident memory.

#include <chrono>
#include <cstdio>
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

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "Usage: tally_monthly_bench DIR N xlsx|xls\n";
    return 2;
  }
  const std::string dir = argv[1];
  const int n = std::stoi(argv[2]);
  const std::string format = argv[3];

  tally::frame::PluginContext context;
  context.Connection = tally::db::OpenConnection("sqlite:" + dir + "/att.sqlite", true);
  context.Messages = &tally::res::MonthlyMessages(tally::res::kTraditional);
  auto dialogs = std::make_shared<tally::bench::StderrDialogs>();
  context.UserDialogs = dialogs;
  context.DateDelimiter = "'";

  std::vector<std::string> ids;
  tally::db::Recordset found =
      context.Connection->Execute("select distinct EmpID from AttenResult order by EmpID");
  for (; !found.AtEnd(); found.MoveNext()) ids.push_back(found.Fields().Item(0).Value().ToText());

  tally::monthly::MonthlyGenerator module(context);
  tally::monthly::MonthlyPeriod period;
  period.BeginDate = tally::MakeDate(2024, 1, 1);
  period.EndDate = tally::MakeDate(2024, 1, 31);
  period.DayCount = 31;
  period.YearText = "2024";
  period.MonthText = "1";

  tally::bench::NoProgress progress;
  const std::string output = dir + "/ours_" + std::to_string(n) + "." + format;
  std::remove(output.c_str());
  const auto start = std::chrono::steady_clock::now();
  const int16_t blocks =
      module
          .GenerateMonthlyReport(period, ids, progress, dir + "/template." + format, output,
                                 "AttenResult")
          .count;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf(
      "{\"n\":%d,\"format\":\"%s\",\"blocks\":%d,\"cells\":%d,\"seconds\":%.3f,"
      "\"ms_per_employee\":%.3f,\"peak_rss_mb\":%.1f,\"out\":\"%s\"}\n",
      n, format.c_str(), blocks, n * 419, seconds, n > 0 ? seconds * 1000.0 / n : 0.0,
      tally::bench::PeakResidentMegabytes(), output.c_str());
  return blocks == n && !dialogs->Shown() ? 0 : 1;
}
