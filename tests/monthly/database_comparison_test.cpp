// The batched exchanged-rest lookup and the catalogue lookups against the host's own
// per-row statements, on SQLite, PostgreSQL and MariaDB: on data with letter case, trailing
// blanks and date-time values, every attendance row of the period (its first and last days
// included) gets the same answer from both, as each database compares.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/calendar.h"
#include "database/sql_literal.h"
#include "database/sql_names.h"
#include "monthly/exchanged_rest.h"
#include "template/template_format.h"
#include "tests/monthly/monthly_run.h"

namespace tally::testing {
namespace {

const std::vector<std::string>& Databases() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> names{"sqlite"};
    for (const std::string& server : TestServers()) names.push_back(server);
    return names;
  }();
  return all;
}

std::unique_ptr<MonthlyRun> RunOn(const std::string& database, const ScratchFolder& folder) {
  if (database == "sqlite") return std::make_unique<MonthlyRun>(folder);
  return std::make_unique<MonthlyRun>(folder, database);
}

std::string Quoted(const std::string& text) {
  return "'" + db::QuoteLiteral(text) + "'";
}

// One Ex_Rest row as written; work and rest are SQL text, so a date-time is stored as the
// database makes of it.
struct RestRow {
  const char* what;
  int employee;          // of the two employees of the run
  const char* spelling;  // "" as listed, "lower" or "blank" for a trailing blank
  const char* work;
  const char* rest;
};

const RestRow kRestRows[] = {
    {"employee number in lower case", 0, "lower", "2024-02-14", "2024-02-17"},
    {"employee number with a trailing blank", 1, "blank", "2024-02-14", "2024-02-17"},
    {"work day stored with midnight", 0, "", "2024-02-10 00:00:00", "2024-02-03"},
    {"first day of the period", 1, "", "2024-01-26", "2024-01-27"},
    {"first day stored with midnight", 0, "", "2024-01-26 00:00:00", "2024-01-28"},
    {"last day of the period", 0, "", "2024-02-25", "2024-02-24"},
    {"last day stored with midnight", 1, "", "2024-02-25 00:00:00", "2024-02-18"},
    {"day outside the period", 1, "", "2024-02-26", "2024-02-19"},
};

std::string Spelt(const std::string& id, const std::string& spelling) {
  if (spelling == "lower") {
    std::string lower = id;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
  }
  return spelling == "blank" ? id + " " : id;
}

std::string Answer(const std::optional<monthly::ExchangedRest>& rest) {
  if (!rest) return "-";
  return FormatIsoDate(DatePart(rest->WorkDate.ToDate())) + "/" +
         FormatIsoDate(DatePart(rest->RestDate.ToDate()));
}

class ComparedOnEachDatabase : public ::testing::TestWithParam<std::string> {};

TEST_P(ComparedOnEachDatabase, ExchangedRestMatchesThePerRowLookups) {
  ScratchFolder folder;
  const std::unique_ptr<MonthlyRun> run = RunOn(GetParam(), folder);
  std::vector<std::string> ids = run->Column(
      "select distinct EmpID from AttenResult where WkDate between '2024-01-26' and "
      "'2024-02-25' order by EmpID");
  ASSERT_GE(ids.size(), 2u);
  ids.resize(2);
  run->Change("delete from Ex_Rest where EmpID in (" + Quoted(ids[0]) + ", " + Quoted(ids[1]) +
              ")");
  for (const RestRow& row : kRestRows) {
    run->Change("insert into Ex_Rest (EmpID, WorkDate, RestDate) values (" +
                Quoted(Spelt(ids[static_cast<size_t>(row.employee)], row.spelling)) + ", '" +
                row.work + "', '" + row.rest + "')");
  }

  db::Connection& connection = *run->Context().Connection;
  const Date begin = MakeDate(2024, 1, 26);
  const Date end = MakeDate(2024, 2, 25);
  const std::string delimiter = connection.Dialect().DateDelimiter();
  const std::string result = db::TableRef(connection, "AttenResult");
  monthly::ExchangedRestDays batch(connection, result, ids, begin, end, delimiter);
  const db::Recordset rows = connection.Execute(
      "select EmpID, WkDate from " + result + " where EmpID in (" + Quoted(ids[0]) + ", " +
      Quoted(ids[1]) + ") and WkDate between " + connection.Dialect().DateLiteral(begin) + " and " +
      connection.Dialect().DateLiteral(end) + " order by EmpID, WkDate");
  ASSERT_GT(rows.RecordCount(), 40);
  int found = 0;
  bool firstDay = false, lastDay = false;
  for (size_t i = 0; i < static_cast<size_t>(rows.RecordCount()); ++i) {
    const std::string employee = rows.At(i, 0).ToText();
    const Date day = rows.At(i, 1).ToDate();
    firstDay |= DatePart(day) == begin;
    lastDay |= DatePart(day) == end;
    // The host's lookup of this day row, as it writes it.
    const db::Recordset one =
        connection.Execute("select WorkDate, RestDate from " + db::TableRef(connection, "Ex_Rest") +
                           " where EmpID=" + Quoted(employee) + " AND WorkDate=" + delimiter +
                           FormatIsoDate(day) + delimiter);
    std::optional<monthly::ExchangedRest> expected;
    if (one.RecordCount() > 0) expected = monthly::ExchangedRest{one.At(0, 0), one.At(0, 1)};
    const std::string want = Answer(expected);
    const std::string got = Answer(batch.Find(employee, day));
    EXPECT_EQ(got, want) << employee << " on " << FormatIsoDate(day);
    if (want != "-") {
      ++found;
      std::printf("[ %s ] %s %s: per row %s, batched %s\n", GetParam().c_str(), employee.c_str(),
                  FormatIsoDate(day).c_str(), want.c_str(), got.c_str());
    }
  }
  EXPECT_TRUE(firstDay && lastDay);
  // Every database finds the plainly written rows: the first and the last day.
  EXPECT_GE(found, 2);
  if (GetParam() == "mariadb") {
    EXPECT_GE(found, 6) << "case and blank padding match there";
  }
}

// A caption of the catalogue stored with a trailing blank or another letter case is found
// exactly when the host's own statement finds it.
TEST_P(ComparedOnEachDatabase, CatalogueCaptionsMatchThePerStatementLookups) {
  ScratchFolder folder;
  const std::unique_ptr<MonthlyRun> run = RunOn(GetParam(), folder);
  run->Change(
      "insert into TableInfo (TableName, Info, FieldName, FieldType, FieldLength) values "
      "('OvertimeList', '姓名 ', 'Employee', 'C', 10), ('OvertimeList', 'Shift Code', "
      "'ShiftName', 'C', 4)");
  db::Connection& connection = *run->Context().Connection;
  tmpl::FieldCatalogue catalogue(connection, "OvertimeList");
  for (const char* caption :
       {"姓名", "姓名 ", "shift code", "Shift Code", "SHIFT CODE ", "無此欄"}) {
    const db::Recordset host = connection.Execute(
        "select FieldName from " + db::TableRef(connection, "TableInfo") + " where " +
        connection.Dialect().CaseBlindEquals("TableName", "'OvertimeList'") +
        " and Info = " + Quoted(caption));
    const std::string want = host.RecordCount() > 0 ? host.At(0, 0).ToText() : "";
    std::string type;
    int16_t length = 0;
    const std::string got = catalogue.Lookup(caption, type, length);
    EXPECT_EQ(got, want) << "[" << caption << "]";
    std::printf("[ %s ] [%s] -> per statement '%s', catalogue '%s'\n", GetParam().c_str(), caption,
                want.c_str(), got.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, ComparedOnEachDatabase, ::testing::ValuesIn(Databases()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tally::testing
