// tally_server_bench CONNECTION TEMPLATE OUTPUT: one whole monthly run for every employee of
// the sample (26 January to 25 February 2024) over the given host database. Prints one JSON
// line: the generator's wall time, the statements it ran and the catalogue look-ups. With
// TALLY_BENCH_STATEMENTS set, each statement's time and row count go to standard error.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "automation/calendar.h"
#include "bench/common/run_support.h"
#include "database/connection.h"
#include "database/connection_text.h"
#include "frame/plugin_context.h"
#include "monthly/monthly_generator.h"
#include "resources/message_table.h"

namespace {

// Counts what goes to the database: every statement, every catalogue question.
class CountingConnection : public tally::db::Connection {
 public:
  explicit CountingConnection(std::shared_ptr<tally::db::Connection> inner)
      : inner_(std::move(inner)) {}
  std::string ConnectionString() const override { return inner_->ConnectionString(); }
  tally::db::Recordset Execute(std::string_view sql,
                               const std::vector<tally::Variant>& params) override {
    ++statements;
    const auto start = std::chrono::steady_clock::now();
    tally::db::Recordset rows = inner_->Execute(sql, params);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += took;
    if (traceStatements) {
      std::fprintf(stderr, "%8.4f s %7d rows  %.90s\n", took, rows.RecordCount(),
                   std::string(sql).c_str());
    }
    return rows;
  }
  std::string DriverName() const override { return inner_->DriverName(); }
  const tally::db::SqlDialect& Dialect() const override { return inner_->Dialect(); }
  std::string CatalogTableName(std::string_view table) override {
    ++catalogue;
    return inner_->CatalogTableName(table);
  }
  std::string CatalogColumnName(std::string_view table, std::string_view column) override {
    ++catalogue;
    return inner_->CatalogColumnName(table, column);
  }

  int statements = 0;
  int catalogue = 0;
  bool traceStatements = false;  // each statement's time on standard error
  double seconds = 0;            // in Execute: statement, round trips and fetching the rows

 private:
  std::shared_ptr<tally::db::Connection> inner_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "Usage: tally_server_bench CONNECTION TEMPLATE OUTPUT\n";
    return 2;
  }
  const std::string spec = argv[1];
  auto counting = std::make_shared<CountingConnection>(tally::db::OpenConnection(spec, true));

  tally::frame::PluginContext context;
  context.Connection = counting;
  context.Messages = &tally::res::MonthlyMessages(tally::res::kTraditional);
  auto dialogs = std::make_shared<tally::bench::StderrDialogs>();
  context.UserDialogs = dialogs;
  context.DateDelimiter = "'";

  std::vector<std::string> ids;
  tally::db::Recordset found = counting->Execute("select EmpID from PersInfo order by EmpID", {});
  for (; !found.AtEnd(); found.MoveNext()) ids.push_back(found.Fields().Item(0).Value().ToText());
  counting->statements = 0;
  counting->seconds = 0;
  counting->traceStatements = std::getenv("TALLY_BENCH_STATEMENTS") != nullptr;

  tally::monthly::MonthlyGenerator module(context);
  tally::monthly::MonthlyPeriod period;
  period.BeginDate = tally::MakeDate(2024, 1, 26);
  period.EndDate = tally::MakeDate(2024, 2, 25);
  period.DayCount = 31;
  period.YearText = "2024";
  period.MonthText = "1";

  tally::bench::NoProgress progress;
  std::remove(argv[3]);
  const auto start = std::chrono::steady_clock::now();
  const int16_t blocks =
      module.GenerateMonthlyReport(period, ids, progress, argv[2], argv[3], "AttenResult").count;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf(
      "{\"database\":\"%s\",\"dialect\":\"%s\",\"employees\":%zu,\"blocks\":%d,"
      "\"seconds\":%.3f,\"database_seconds\":%.3f,\"statements\":%d,\"catalogue_calls\":%d,\"peak_"
      "rss_mb\":%.1f}\n",
      tally::db::MaskedConnectionText(spec).c_str(), counting->Dialect().Name().c_str(), ids.size(),
      blocks, seconds, counting->seconds, counting->statements, counting->catalogue,
      tally::bench::PeakResidentMegabytes());
  return blocks > 0 && !dialogs->Shown() ? 0 : 1;
}
