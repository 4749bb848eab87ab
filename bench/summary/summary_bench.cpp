// tally_summary_bench DIR N FORMAT: one whole summary run (template read, scan, query, fill,
// save) on the workload that make_bench_workload.py wrote into DIR. Prints one JSON line: the
// wall time of GenerateSummaryReport, the time per row, the peak resident memory.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/run_support.h"
#include "database/connection.h"
#include "frame/plugin_context.h"
#include "hostkit/components.h"
#include "resources/message_table.h"
#include "summary/summary_generator.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::string(argv[3]) != "xlsx" && std::string(argv[3]) != "xls")) {
    std::cerr << "Usage: tally_summary_bench DIR N xlsx|xls\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const int n = std::stoi(argv[2]);
  const std::string format = argv[3];

  tally::frame::PluginContext context;
  context.HostTitle = "考勤匯總報表";
  context.ResultTable = "SumBench";
  context.Connection = tally::db::OpenConnection("sqlite:" + (dir / "sum.sqlite").string(), true);
  context.Messages = &tally::res::SummaryMessages(tally::res::kTraditional);
  context.UserDialogs = std::make_shared<tally::bench::StderrDialogs>();
  tally::hostkit::RegisterHostComponents(context.Connection);

  std::vector<std::string> ids;
  tally::db::Recordset found = context.Connection->Execute("select EmpID from SumBench");
  for (; !found.AtEnd(); found.MoveNext()) ids.push_back(found.Fields().Item(0).Value().ToText());

  tally::summary::SummaryGenerator module(context);
  const tally::summary::SummaryPeriod period =
      tally::summary::MakeSummaryPeriod("2024", "3", "考勤匯總");
  tally::bench::NoProgress progress;
  const std::filesystem::path output = dir / ("report_" + std::to_string(n) + "." + format);
  std::filesystem::remove(output);

  const auto start = std::chrono::steady_clock::now();
  const int16_t rows =
      module
          .GenerateSummaryReport(period, ids, progress, (dir / ("template." + format)).string(),
                                 output.string(), "SumBench", "")
          .count;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "{\"rows\":%d,\"format\":\"%s\",\"result\":%d,\"seconds\":%.3f,\"us_per_row\":%.2f,"
      "\"maxrss_mb\":%.1f,\"bytes\":%lld}\n",
      n, format.c_str(), rows, seconds, seconds * 1e6 / n, tally::bench::PeakResidentMegabytes(),
      std::filesystem::exists(output) ? static_cast<long long>(std::filesystem::file_size(output))
                                      : -1LL);
  return rows == n ? 0 : 1;
}
