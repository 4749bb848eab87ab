// One suite, run through both drivers: the embedded SQLite driver and the ODBC driver over
// the unixODBC driver manager with the SQLite ODBC driver, on the same database file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include "automation/calendar.h"
#include "automation/error.h"
#include "database/connection.h"
#include "tests/automation/variant_printer.h"
#include "tests/common/error_of.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/statement_faults.h"

namespace tally::db {
namespace {

using testing::ErrorOf;

namespace fs = std::filesystem;

// Built with the sqlite3 library directly, so the fixture does not lean on the code under test.
void CreateDatabase(const fs::path& file) {
  const char* schema = R"sql(
    CREATE TABLE PersInfo (
      EmpID TEXT PRIMARY KEY, Employee TEXT, Age INTEGER, Rate REAL, Big INTEGER,
      HireDate DATE, LastPunch DATETIME, Note TEXT);
    INSERT INTO PersInfo VALUES
      ('A001', '王小明', 30, 12.5, 5000000000, '2024-01-26', '2024-01-26 08:30:00', 'first'),
      ('A002', 'Bob', NULL, NULL, NULL, NULL, NULL, NULL),
      ('A003', 'O''Neil', -41, 0.25, -3, '2023-12-31', '2024-02-29 23:59', '');
    CREATE TABLE AttenResult (EmpID TEXT, WkDate DATE, Hours REAL);
    INSERT INTO AttenResult VALUES ('A001', '2024-01-01', 8), ('A001', '2024-01-02', 7.5),
      ('A003', '2024-01-01', 8), ('A003', '2024-01-02', 0);
    CREATE TABLE Odd (d DATE, t TEXT, n INTEGER);
    INSERT INTO Odd VALUES ('not a date', '2024-01-26', 2147483647), ('', NULL, -2147483648);
  )sql";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, schema, nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

int64_t CountRows(const fs::path& file, const char* table) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string("SELECT count(*) FROM ") + table;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  sqlite3_step(statement);
  const int64_t count = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

struct Driver {
  const char* name;
  std::function<std::string(const fs::path&)> spec;
  friend void PrintTo(const Driver& driver, std::ostream* out) { *out << driver.name; }
};

const Driver kDrivers[] = {
    {"SQLite", [](const fs::path& file) { return "sqlite:" + file.string(); }},
    {"ODBC",
     [](const fs::path& file) {
       return "odbc:Driver=" TALLY_SQLITE_ODBC_DRIVER ";Database=" + file.string() + ";";
     }},
};

class DatabaseTest : public ::testing::TestWithParam<Driver> {
 protected:
  void SetUp() override {
    CreateDatabase(file_);
    connection_ = OpenConnection(GetParam().spec(file_), true);
  }
  void TearDown() override { ResetStatementFaults(); }

  Recordset Run(std::string_view sql, const std::vector<Variant>& params = {}) {
    return connection_->Execute(sql, params);
  }

  testing::ScratchFolder folder_;
  fs::path file_ = folder_ / "host.db";
  std::shared_ptr<Connection> connection_;
};

TEST_P(DatabaseTest, ColumnsComeBackAsTheirTypes) {
  Recordset rs = Run("SELECT * FROM PersInfo WHERE EmpID = 'A001'");
  ASSERT_EQ(rs.RecordCount(), 1);
  const auto value = [&](const char* name) { return rs.Fields().Item(name).Value(); };
  EXPECT_EQ(value("EmpID"), Variant("A001"));
  EXPECT_EQ(value("Employee"), Variant("王小明"));
  EXPECT_EQ(value("Age"), Variant(int32_t{30}));
  EXPECT_EQ(value("Rate"), Variant(12.5));
  EXPECT_EQ(value("Big"), Variant(5000000000.0));  // too big for 32 bits
  EXPECT_EQ(value("HireDate"), Variant(MakeDate(2024, 1, 26)));
  EXPECT_EQ(value("LastPunch"), Variant(MakeDateTime(2024, 1, 26, 8, 30, 0)));
  EXPECT_EQ(value("Note"), Variant("first"));

  rs = Run("SELECT Age, HireDate, LastPunch FROM PersInfo WHERE EmpID = 'A003'");
  EXPECT_EQ(rs.Fields().Item("Age").Value(), Variant(int32_t{-41}));
  EXPECT_EQ(rs.Fields().Item("HireDate").Value(), Variant(MakeDate(2023, 12, 31)));
  EXPECT_EQ(rs.Fields().Item("LastPunch").Value(), Variant(MakeDateTime(2024, 2, 29, 23, 59, 0)));
}

TEST_P(DatabaseTest, OnlyDateColumnsHoldingDatesGiveDates) {
  Recordset rs = Run("SELECT d, t, n FROM Odd ORDER BY n DESC");
  ASSERT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Fields().Item("d").Value(), Variant("not a date"));
  EXPECT_EQ(rs.Fields().Item("t").Value(), Variant("2024-01-26"));  // a text column stays text
  EXPECT_EQ(rs.Fields().Item("n").Value(), Variant(int32_t{2147483647}));
  rs.MoveNext();
  EXPECT_EQ(rs.Fields().Item("d").Value(), Variant(""));
  EXPECT_EQ(rs.Fields().Item("n").Value(), Variant(int32_t{-2147483647 - 1}));
}

TEST_P(DatabaseTest, NullsComeBackAsNull) {
  Recordset rs = Run("SELECT * FROM PersInfo WHERE EmpID = 'A002'");
  ASSERT_EQ(rs.RecordCount(), 1);
  for (const char* name : {"Age", "Rate", "Big", "HireDate", "LastPunch", "Note"}) {
    EXPECT_TRUE(rs.Fields().Item(name).Value().IsNull()) << name;
  }
  // An empty text is not a Null.
  rs = Run("SELECT Note FROM PersInfo WHERE EmpID = 'A003'");
  EXPECT_EQ(rs.Fields().Item("Note").Value(), Variant(""));
}

TEST_P(DatabaseTest, FieldNamesMatchWithoutRegardToCase) {
  Recordset rs = Run("SELECT EmpID, Employee AS 姓名 FROM PersInfo ORDER BY EmpID");
  EXPECT_EQ(rs.Fields().Item("empid").Value(), Variant("A001"));
  EXPECT_EQ(rs.Fields().Item("EMPID").Name(), "EmpID");
  EXPECT_EQ(rs.Fields().Item("姓名").Value(), Variant("王小明"));
  EXPECT_EQ(rs.Fields().Count(), 2u);
  const Error missing = ErrorOf([&] { rs.Fields().Item("WkDate"); });
  EXPECT_EQ(missing.Number(), 3265);
  EXPECT_NE(missing.Description().find("'WkDate'"), std::string::npos) << missing.Description();
}

TEST_P(DatabaseTest, RecordCountIsTheTrueCountAndTheEndIsGuarded) {
  Recordset rs = Run("SELECT EmpID, Hours FROM AttenResult ORDER BY EmpID, WkDate");
  ASSERT_EQ(rs.RecordCount(), 4);
  std::vector<std::string> seen;
  for (int i = 0; i < rs.RecordCount(); ++i) {
    seen.push_back(rs.Fields().Item("EmpID").Value().ToText() + "/" +
                   rs.Fields().Item("Hours").Value().ToText());
    rs.MoveNext();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A001/8", "A001/7.5", "A003/8", "A003/0"}));
  EXPECT_TRUE(rs.AtEnd());
  EXPECT_EQ(ErrorOf([&] { rs.Fields().Item("EmpID").Value(); }).Number(), 3021);
  EXPECT_EQ(ErrorOf([&] { rs.MoveNext(); }).Number(), 3021);
  rs.MoveFirst();
  EXPECT_EQ(rs.Fields().Item(size_t{0}).Value(), Variant("A001"));

  Recordset none = Run("SELECT EmpID FROM PersInfo WHERE 1 = 0");
  EXPECT_EQ(none.RecordCount(), 0);
  EXPECT_TRUE(none.AtEnd());
  EXPECT_EQ(none.ColumnNames(), std::vector<std::string>{"EmpID"});
  EXPECT_EQ(ErrorOf([&] { none.Fields().Item("EmpID").Value(); }).Number(), 3021);
}

TEST_P(DatabaseTest, ParametersCarryValuesVerbatim) {
  Recordset rs = Run("SELECT EmpID FROM PersInfo WHERE Employee = ?", {Variant("O'Neil")});
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Fields().Item("EmpID").Value(), Variant("A003"));

  // An injection attempt is just a name nobody has.
  rs = Run("SELECT EmpID FROM PersInfo WHERE Employee = ?", {Variant("x' OR '1'='1")});
  EXPECT_EQ(rs.RecordCount(), 0);

  rs = Run("SELECT count(*) AS n FROM AttenResult WHERE EmpID = ? AND WkDate = ? AND Hours > ?",
           {Variant("A001"), Variant(MakeDate(2024, 1, 2)), Variant(7.0)});
  EXPECT_EQ(rs.Fields().Item("n").Value().ToInt32(), 1);

  rs = Run("SELECT EmpID FROM PersInfo WHERE HireDate = ? OR LastPunch = ?",
           {Variant(MakeDate(2023, 12, 31)), Variant(MakeDateTime(2024, 1, 26, 8, 30, 0))});
  EXPECT_EQ(rs.RecordCount(), 2);

  rs = Run("SELECT EmpID FROM PersInfo WHERE Age = ? OR Age = ?",
           {Variant(int16_t{30}), Variant(int32_t{-41})});
  EXPECT_EQ(rs.RecordCount(), 2);

  rs = Run("SELECT EmpID FROM PersInfo WHERE ? IS NULL AND EmpID = 'A002'", {Variant(Null{})});
  EXPECT_EQ(rs.RecordCount(), 1);

  const Error wrong = ErrorOf([&] { Run("SELECT EmpID FROM PersInfo WHERE EmpID = ?"); });
  EXPECT_NE(wrong.Number(), 0);
  EXPECT_NE(wrong.Description().find("1 parameters, 0 given"), std::string::npos)
      << wrong.Description();
}

TEST_P(DatabaseTest, LongTextArrivesWhole) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "工時" + std::to_string(i % 10);  // ~21,000 bytes
  Recordset rs = Run("SELECT ? AS t", {Variant(text)});
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Fields().Item("t").Value().ToText(), text);
}

TEST_P(DatabaseTest, AFailingStatementCarriesTheDatabaseMessage) {
  const std::string sql = "SELECT NoSuchColumn FROM PersInfo WHERE EmpID = 'A001'";
  const Error e = ErrorOf([&] { Run(sql); });
  EXPECT_NE(e.Number(), 0);
  EXPECT_NE(e.Description().find("no such column: NoSuchColumn"), std::string::npos)
      << e.Description();
  EXPECT_NE(e.Description().find(sql), std::string::npos) << e.Description();

  // Only the first 200 characters of a long statement go into the message.
  const std::string long_sql = "SELECT " + std::string(300, 'x') + " FROM Nowhere";
  const Error cut = ErrorOf([&] { Run(long_sql); });
  EXPECT_NE(cut.Description().find(long_sql.substr(0, 200) + "..."), std::string::npos);
  EXPECT_EQ(cut.Description().find(long_sql.substr(0, 201)), std::string::npos);
}

TEST_P(DatabaseTest, ReadOnlyConnectionsRefuseWrites) {
  const Error e = ErrorOf([&] { Run("INSERT INTO PersInfo (EmpID) VALUES ('B001')"); });
  EXPECT_NE(e.Number(), 0) << "a read-only connection wrote";
  EXPECT_EQ(CountRows(file_, "PersInfo"), 3);

  auto writable = OpenConnection(GetParam().spec(file_), false);
  writable->Execute("INSERT INTO PersInfo (EmpID, Employee) VALUES (?, ?)",
                    {Variant("B001"), Variant("Ann")});
  EXPECT_EQ(CountRows(file_, "PersInfo"), 4);
  EXPECT_EQ(Run("SELECT Employee FROM PersInfo WHERE EmpID = 'B001'").RecordCount(), 1);
}

TEST_P(DatabaseTest, ConnectionStringNamesTheProvider) {
  const std::string text = connection_->ConnectionString();
  if (std::string(GetParam().name) == "SQLite") {
    EXPECT_EQ(text, "Provider=SQLite;Data Source=" + file_.string());
    EXPECT_EQ(connection_->DriverName(), "sqlite");
  } else {
    EXPECT_TRUE(text.starts_with("Provider=MSDASQL;Driver=")) << text;
    EXPECT_EQ(connection_->DriverName(), "odbc");
  }
  std::vector<Variant> none;
  EXPECT_EQ(connection_->Invoke("ConnectionString", none), Variant(text));
}

TEST_P(DatabaseTest, InjectedFaultsFailTheNthStatementOnly) {
  FailStatementsAfter(2);
  EXPECT_EQ(Run("SELECT EmpID FROM PersInfo").RecordCount(), 3);
  const Error e = ErrorOf([&] { Run("SELECT EmpID FROM AttenResult"); });
  EXPECT_NE(e.Number(), 0);
  EXPECT_NE(e.Description().find("injected fault"), std::string::npos) << e.Description();
  EXPECT_NE(e.Description().find("SELECT EmpID FROM AttenResult"), std::string::npos);
  EXPECT_EQ(Run("SELECT EmpID FROM AttenResult").RecordCount(), 4);

  {
    ScopedStatementFault fault(1, 2);
    EXPECT_THROW(Run("SELECT 1"), Error);
    EXPECT_THROW(Run("SELECT 1"), Error);
    EXPECT_EQ(Run("SELECT 1 AS one").RecordCount(), 1);
    FailStatementsAfter(1, 5);
  }
  EXPECT_EQ(Run("SELECT 1 AS one").RecordCount(), 1);  // the scope disarmed it
}

INSTANTIATE_TEST_SUITE_P(Drivers, DatabaseTest, ::testing::ValuesIn(kDrivers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tally::db
