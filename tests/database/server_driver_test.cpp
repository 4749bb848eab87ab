// The ODBC driver over the test run's PostgreSQL and MariaDB servers: values and their types,
// NULLs, dates, names, failures with the server's own code, read-only sessions, the dialect
// and the sample data as it arrives on a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "automation/calendar.h"
#include "automation/error.h"
#include "database/connection.h"
#include "database/driver_error.h"
#include "database/sql_names.h"
#include "samples/sample_database.h"
#include "samples/server_copy.h"
#include "tests/automation/variant_printer.h"
#include "tests/common/error_of.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/statement_faults.h"
#include "tests/common/test_servers.h"

namespace tally::db {
namespace {

using testing::ServerDatabase;

using testing::ErrorOf;

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every row as one text, in sorted order: the servers sort texts by their own collations.
// SQLite keeps dates as text and the servers give dates; numbers compare by value.
std::vector<std::string> RowsOf(const Recordset& rows) {
  std::vector<std::string> texts;
  for (size_t r = 0; r < static_cast<size_t>(rows.RecordCount()); ++r) {
    std::string text;
    for (size_t c = 0; c < rows.ColumnNames().size(); ++c) {
      const Variant& v = rows.At(r, c);
      if (v.IsNull()) {
        text += "<null>";
      } else if (v.GetType() == Variant::Type::Date) {
        text += FormatIsoDate(v.ToDate());
      } else if (v.IsNumeric()) {
        char number[32];
        std::snprintf(number, sizeof number, "%.12g", v.ToDouble());
        text += number;
      } else {
        text += v.ToText();
      }
      text += "|";
    }
    texts.push_back(std::move(text));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The tables as the server's own users write them: unquoted names, DATE, varchar.
void CreateTables(Connection& db, const std::string& server) {
  const std::string timestamp = server == "postgresql" ? "TIMESTAMP" : "DATETIME";
  const std::string real = server == "postgresql" ? "DOUBLE PRECISION" : "DOUBLE";
  db.Execute(
      "CREATE TABLE PersInfo (EmpID VARCHAR(15) PRIMARY KEY, Employee VARCHAR(20), "
      "Age INTEGER, Rate " +
      real + ", Big BIGINT, HireDate DATE, LastPunch " + timestamp + ", Note VARCHAR(50))");
  db.Execute(
      "INSERT INTO PersInfo VALUES ('A001', '王小明', 30, 12.5, 5000000000, '2024-01-26', "
      "'2024-01-26 08:30:00', 'first'), ('A002', 'Bob', NULL, NULL, NULL, NULL, NULL, NULL), "
      "('A003', 'O''Neil', -41, 0.25, -3, '2023-12-31', '2024-02-29 23:59:00', '')");
  db.Execute("CREATE TABLE AttenResult (EmpID VARCHAR(15), WkDate DATE, Hours " + real + ")");
  db.Execute(
      "INSERT INTO AttenResult VALUES ('A001', '2024-01-01', 8), ('A001', '2024-01-02', 7.5), "
      "('A003', '2024-01-01', 8), ('A003', '2024-01-02', 0)");
}

class ServerDriverTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    database_ = std::make_unique<ServerDatabase>(GetParam());
    CreateTables(*database_->Open(false), GetParam());
    connection_ = database_->Open(true);
  }
  void TearDown() override { connection_.reset(); }

  Recordset Run(std::string_view sql, const std::vector<Variant>& params = {}) {
    return connection_->Execute(sql, params);
  }

  std::unique_ptr<ServerDatabase> database_;
  std::shared_ptr<Connection> connection_;
};

TEST_P(ServerDriverTest, ValuesComeBackAsTheirTypesAndNullsAsNull) {
  Recordset rs = Run("SELECT * FROM PersInfo WHERE EmpID = 'A001'");
  ASSERT_EQ(rs.RecordCount(), 1);
  const auto value = [&](const char* name) { return rs.Fields().Item(name).Value(); };
  EXPECT_EQ(value("EmpID"), Variant("A001"));
  EXPECT_EQ(value("Employee"), Variant("王小明"));
  EXPECT_EQ(value("Age"), Variant(int32_t{30}));
  EXPECT_EQ(value("Rate"), Variant(12.5));
  EXPECT_EQ(value("Big"), Variant(5000000000.0));
  EXPECT_EQ(value("HireDate"), Variant(MakeDate(2024, 1, 26)));
  EXPECT_EQ(value("LastPunch"), Variant(MakeDateTime(2024, 1, 26, 8, 30, 0)));

  rs = Run("SELECT * FROM PersInfo WHERE EmpID = 'A002'");
  for (const char* name : {"Age", "Rate", "Big", "HireDate", "LastPunch", "Note"}) {
    EXPECT_TRUE(rs.Fields().Item(name).Value().IsNull()) << name;
  }
  rs = Run("SELECT Note, Employee FROM PersInfo WHERE EmpID = 'A003'");
  EXPECT_EQ(rs.Fields().Item("Note").Value(), Variant(""));
  EXPECT_EQ(rs.Fields().Item("Employee").Value(), Variant("O'Neil"));
}

TEST_P(ServerDriverTest, DatesCompareAsTheReportStatementsWriteThem) {
  // 'yyyy-mm-dd' literals between apostrophes and date parameters select the same rows.
  EXPECT_EQ(Run("SELECT EmpID FROM AttenResult WHERE (WkDate between '2024-01-02' and "
                "'2024-01-02') ORDER BY EmpID, WkDate")
                .RecordCount(),
            2);
  Recordset rs = Run("SELECT count(*) AS n FROM AttenResult WHERE EmpID = ? AND WkDate = ?",
                     {Variant("A001"), Variant(MakeDate(2024, 1, 2))});
  EXPECT_EQ(rs.Fields().Item("n").Value().ToInt32(), 1);
  rs = Run("SELECT MAX(WkDate) AS Latest FROM AttenResult");
  EXPECT_EQ(rs.Fields().Item("Latest").Value(), Variant(MakeDate(2024, 1, 2)));
}

TEST_P(ServerDriverTest, LongTextsAndResultsOfManyBlocksArriveWhole) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "工時" + std::to_string(i % 10);  // ~21,000 bytes
  Recordset rs = Run("SELECT ? AS t", {Variant(text)});
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Fields().Item("t").Value().ToText(), text);

  // A varchar without a length (psqlODBC says 255 characters) holding far more.
  const std::string body(2000, 'x');
  database_->Open(false)->Execute(std::string("CREATE TABLE Notes (Id INTEGER, Body ") +
                                  (GetParam() == "postgresql" ? "VARCHAR" : "TEXT") + ")");
  database_->Open(false)->Execute("INSERT INTO Notes VALUES (1, 'short'), (2, ?)", {Variant(body)});
  rs = Run("SELECT Id, Body FROM Notes ORDER BY Id");
  ASSERT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Fields().Item("Body").Value(), Variant("short"));
  rs.MoveNext();
  EXPECT_EQ(rs.Fields().Item("Body").Value().ToText(), body);

  // 600 rows: more than one block of bound rows, the last one partly filled.
  rs =
      Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
          "SELECT n.i, p.Employee, p.HireDate, p.Rate FROM n CROSS JOIN PersInfo p "
          "WHERE p.EmpID = 'A001' ORDER BY n.i");
  ASSERT_EQ(rs.RecordCount(), 600);
  for (int32_t i = 1; i <= 600; ++i, rs.MoveNext()) {
    ASSERT_EQ(rs.Fields().Item("i").Value().ToInt32(), i);
    ASSERT_EQ(rs.Fields().Item("Employee").Value(), Variant("王小明"));
    ASSERT_EQ(rs.Fields().Item("HireDate").Value(), Variant(MakeDate(2024, 1, 26)));
    ASSERT_EQ(rs.Fields().Item("Rate").Value(), Variant(12.5));
  }
}

TEST_P(ServerDriverTest, FieldNamesMatchWithoutRegardToCase) {
  Recordset rs = Run("SELECT EmpID, Employee AS 姓名 FROM PersInfo ORDER BY EmpID");
  EXPECT_EQ(rs.Fields().Item("empid").Value(), Variant("A001"));
  EXPECT_EQ(rs.Fields().Item("EMPID").Value(), Variant("A001"));
  EXPECT_EQ(rs.Fields().Item("姓名").Value(), Variant("王小明"));
  EXPECT_EQ(ErrorOf([&] { rs.Fields().Item("WkDate"); }).Number(), 3265);
}

// The dialect's session settings are in effect on every connection.
TEST_P(ServerDriverTest, EverySessionHasTheDialectsSettings) {
  if (GetParam() != "mariadb") GTEST_SKIP() << "no settings on " << GetParam();
  for (const bool readOnly : {true, false}) {
    EXPECT_EQ(database_->Open(readOnly)
                  ->Execute("SELECT @@in_predicate_conversion_threshold AS t")
                  .Fields()
                  .Item("t")
                  .Value()
                  .ToInt32(),
              0)
        << (readOnly ? "read-only" : "writable");
  }
}

// A read-only session may read its rows past the ODBC driver (libpq on PostgreSQL): every
// value comes back of the same type and value as the driver gives it to a writable session.
TEST_P(ServerDriverTest, RowsReadPastTheDriverEqualTheDriversOwn) {
  const std::string numeric = GetParam() == "postgresql" ? "NUMERIC" : "DECIMAL(20,0)";
  const std::string text = GetParam() == "postgresql" ? "VARCHAR" : "CHAR";
  auto writable = database_->Open(false);
  for (const std::string& sql :
       {std::string("SELECT * FROM PersInfo ORDER BY EmpID"),
        std::string("SELECT EmpID, WkDate, Hours FROM AttenResult ORDER BY EmpID, WkDate"),
        "SELECT CAST(1.50 AS DECIMAL(10,2)) AS money, CAST(5 AS " + numeric +
            ") AS whole, CAST(NULL AS DECIMAL(10,2)) AS nothing, 1=1 AS yes, CAST('ab' AS CHAR(4)) "
            "AS padded, CAST(7 AS " +
            text + "(3)) AS seven, '王' AS wang"}) {
    SCOPED_TRACE(sql);
    const Recordset mine = Run(sql);
    const Recordset drivers = writable->Execute(sql);
    ASSERT_EQ(mine.ColumnNames(), drivers.ColumnNames());
    ASSERT_EQ(mine.RecordCount(), drivers.RecordCount());
    ASSERT_GT(mine.RecordCount(), 0);
    for (size_t r = 0; r < static_cast<size_t>(mine.RecordCount()); ++r) {
      for (size_t c = 0; c < mine.ColumnNames().size(); ++c) {
        EXPECT_EQ(mine.At(r, c).GetType(), drivers.At(r, c).GetType())
            << mine.ColumnNames()[c] << " row " << r;
        EXPECT_EQ(mine.At(r, c), drivers.At(r, c)) << mine.ColumnNames()[c] << " row " << r;
      }
    }
  }
}

TEST_P(ServerDriverTest, AFailingStatementCarriesTheServersCodeAndMessage) {
  const std::string sql = "SELECT NoSuchColumn FROM PersInfo WHERE EmpID = 'A001'";
  const Error e = ErrorOf([&] { Run(sql); });
  EXPECT_NE(e.Number(), 0);
  EXPECT_NE(e.Number(), kUnspecifiedFailure) << e.Description();
  if (GetParam() == "mariadb") {
    EXPECT_EQ(e.Number(), 1054) << e.Description();  // ER_BAD_FIELD_ERROR
  }
  // The SQLSTATE of an unknown column, the server's words and the statement.
  EXPECT_NE(e.Description().find("42"), std::string::npos) << e.Description();
  EXPECT_NE(Lowered(e.Description()).find("nosuchcolumn"), std::string::npos) << e.Description();
  EXPECT_NE(e.Description().find(sql), std::string::npos) << e.Description();
}

TEST_P(ServerDriverTest, TheSessionRefusesWritesOfEveryKind) {
  for (const char* write :
       {"INSERT INTO PersInfo (EmpID) VALUES ('B001')", "UPDATE PersInfo SET Age = 1",
        "DELETE FROM AttenResult", "CREATE TABLE Extra (a INTEGER)", "DROP TABLE AttenResult"}) {
    const Error e = ErrorOf([&] { Run(write); });
    EXPECT_NE(e.Number(), 0) << "the read-only connection ran: " << write;
  }
  // Nor can a second statement in one text open the session for writing.
  const Error stacked = ErrorOf([&] {
    Run("SELECT 1 AS a; SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE; "
        "DELETE FROM AttenResult");
  });
  EXPECT_NE(stacked.Description().find("one statement"), std::string::npos)
      << stacked.Description();
  EXPECT_EQ(Run("SELECT ';' AS semicolon").Fields().Item("semicolon").Value(), Variant(";"));

  auto writable = database_->Open(false);
  EXPECT_EQ(writable->Execute("SELECT count(*) AS n FROM PersInfo").Fields().Item("n").Value(),
            Variant(int32_t{3}));
  EXPECT_EQ(writable->Execute("SELECT count(*) AS n FROM AttenResult").Fields().Item("n").Value(),
            Variant(int32_t{4}));
  EXPECT_EQ(writable->Execute("SELECT Age FROM PersInfo WHERE EmpID = 'A001'")
                .Fields()
                .Item("Age")
                .Value(),
            Variant(int32_t{30}));
}

TEST_P(ServerDriverTest, TheDialectQuotesNamesAsTheServerStoresThem) {
  const SqlDialect& dialect = connection_->Dialect();
  const std::string q = GetParam() == "postgresql" ? "\"" : "`";
  EXPECT_EQ(dialect.Name(), GetParam());
  EXPECT_TRUE(dialect.NamesFromCatalogue());
  // PostgreSQL folded the unquoted names to lower case; MariaDB kept them as written.
  const std::string table = GetParam() == "postgresql" ? "persinfo" : "PersInfo";
  const std::string column = GetParam() == "postgresql" ? "empid" : "EmpID";
  EXPECT_EQ(TableRef(*connection_, "Persinfo"), q + table + q);
  EXPECT_EQ(ColumnRef(*connection_, "Persinfo", "EMPID"), q + column + q);
  EXPECT_EQ(AliasRef(*connection_, "AS", "[AS]"), q + "AS" + q);

  // Brackets become quoted columns; inside literals they stay; a quote in a name is doubled.
  const std::string expression =
      ExpressionRef(*connection_, "PersInfo", "[Age]+1 & '[Age]' & ［Rate］ & [No" + q + "pe]");
  EXPECT_EQ(expression, q + (GetParam() == "postgresql" ? "age" : "Age") + q + "+1 & '[Age]' & " +
                            q + (GetParam() == "postgresql" ? "rate" : "Rate") + q + " & " + q +
                            "No" + q + q + "pe" + q);
  Recordset rs = Run("SELECT " + ExpressionRef(*connection_, "PersInfo", "[Age]*2") + "  AS " +
                     AliasRef(*connection_, "AS", "[AS]") + ", " +
                     ExpressionRef(*connection_, "PersInfo", "[Rate]") + "  AS " +
                     AliasRef(*connection_, "IN", "[IN]") + " FROM " +
                     TableRef(*connection_, "persinfo") + " WHERE EmpID = 'A001'");
  EXPECT_EQ(rs.Fields().Item("as").Value(), Variant(int32_t{60}));
  EXPECT_EQ(rs.Fields().Item("IN").Value(), Variant(12.5));

  // An unknown name is quoted as given, so the server names it in its own error.
  const Error e = ErrorOf([&] {
    Run("SELECT " + ColumnRef(*connection_, "PersInfo", "工號") + " FROM " +
        TableRef(*connection_, "PersInfo"));
  });
  EXPECT_NE(e.Description().find("工號"), std::string::npos) << e.Description();
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerDriverTest, ::testing::ValuesIn(testing::TestServers()),
                         [](const auto& info) { return info.param; });

// Every table of the sample arrives with every row and every value, Chinese texts, the team
// O'Neil and an employee number with an apostrophe included.
class SampleOnServerTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SampleOnServerTest, EveryRowArrivesIntact) {
  testing::ScratchFolder folder;
  const auto file = folder / "host.db";
  samples::SampleOptions options;
  options.employees = 15;
  samples::WriteSampleDatabase(file, options);
  OpenConnection("sqlite:" + file.string(), false)
      ->Execute("UPDATE PersInfo SET EmpID = 'O''Neil01' WHERE EmpID = 'A00001'");
  ServerDatabase database(GetParam());
  database.LoadSample(file);

  auto sqlite = OpenConnection("sqlite:" + file.string(), true);
  auto server = database.Open(true);
  Recordset tables = sqlite->Execute(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  ASSERT_GT(tables.RecordCount(), 10);
  for (; !tables.AtEnd(); tables.MoveNext()) {
    const std::string table = tables.Fields().Item(0).Value().ToText();
    Recordset want = sqlite->Execute("SELECT * FROM " + table);
    Recordset got = server->Execute("SELECT * FROM " + TableRef(*server, table));
    ASSERT_EQ(got.ColumnNames().size(), want.ColumnNames().size()) << table;
    EXPECT_EQ(RowsOf(got), RowsOf(want)) << table;
  }
  EXPECT_EQ(
      server->Execute("SELECT Employee FROM PersInfo WHERE EmpID = 'O''Neil01'").RecordCount(), 1);
  EXPECT_GT(server->Execute("SELECT EmpID FROM PersInfo WHERE Team = 'O''Neil'").RecordCount(), 0);
  EXPECT_EQ(server
                ->Execute("SELECT Info FROM TableInfo WHERE TableName = 'PersInfo' AND "
                          "FieldName = 'Factory'")
                .Fields()
                .Item("Info")
                .Value()
                .ToText(),
            sqlite
                ->Execute("SELECT Info FROM TableInfo WHERE TableName = 'PersInfo' AND "
                          "FieldName = 'Factory'")
                .Fields()
                .Item("Info")
                .Value()
                .ToText());

  // A second copy into the same database is refused before anything is written.
  const Error again = ErrorOf([&] { database.LoadSample(file); });
  EXPECT_EQ(again.Number(), 3010);
  EXPECT_NE(Lowered(again.Description()).find("tableinfo"), std::string::npos)
      << again.Description();
}

INSTANTIATE_TEST_SUITE_P(Servers, SampleOnServerTest, ::testing::ValuesIn(testing::TestServers()),
                         [](const auto& info) { return info.param; });

// A server that is down or refuses the login is named, with its password masked.
TEST(ServerConnection, FailuresNameTheConnectionWithoutItsPassword) {
  for (const std::string& server : testing::TestServers()) {
    const std::string good = testing::ServerConnectionText(server);
    const std::string wrongPassword = good.substr(0, good.find("Pwd=")) + "Pwd=NotThePassword;";
    const std::string down =
        good.substr(0, good.find("Port=")) + "Port=1;Database=tally;Uid=tally;Pwd=NotThePassword;";
    for (const std::string& spec : {wrongPassword, down}) {
      const Error e = ErrorOf([&] { OpenConnection(spec, true); });
      EXPECT_NE(e.Number(), 0) << spec;
      EXPECT_EQ(e.Description().find("NotThePassword"), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find("Pwd=***"), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find("127.0.0.1"), std::string::npos) << e.Description();
    }
  }
}

// A copy that fails part way takes back the tables it made: the next copy into the same
// database runs as into an empty one.
TEST(ServerCopy, AFailurePartWayLeavesNoTableBehind) {
  testing::ScratchFolder folder;
  const auto sample = folder / "host.db";
  samples::SampleOptions options;
  options.employees = 3;
  samples::WriteSampleDatabase(sample, options);
  for (const std::string& server : testing::TestServers()) {
    SCOPED_TRACE(server);
    ServerDatabase database(server);
    auto writable = database.Open(false);
    for (const int failing : {1, 70, 80}) {
      {
        ScopedStatementFault fault(failing);
        EXPECT_NE(ErrorOf([&] { samples::CopySampleToServer(sample, *writable); }).Number(), 0)
            << "statement " << failing;
      }
      // Each table of the sample is gone again: selecting from it fails.
      for (const char* table : {"TableInfo", "PersInfo", "AttenResult", "Ex_Rest"}) {
        EXPECT_NE(
            ErrorOf([&] { writable->Execute(std::string("SELECT 1 FROM ") + table); }).Number(), 0)
            << table << " is left after a failure at statement " << failing;
      }
    }
    const samples::ServerCopyCounts counts = samples::CopySampleToServer(sample, *writable);
    EXPECT_GT(counts.tables, 10);
  }
}

}  // namespace
}  // namespace tally::db
