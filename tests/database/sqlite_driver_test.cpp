// What only the embedded driver does: opening files, one statement per call, its error codes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "automation/error.h"
#include "database/connection.h"
#include "database/connection_text.h"
#include "database/driver_error.h"
#include "tests/automation/variant_printer.h"
#include "tests/common/error_of.h"
#include "tests/common/scratch_folder.h"

namespace tally::db {
namespace {

using testing::ErrorOf;

class SqliteDriverTest : public ::testing::Test {
 protected:
  std::shared_ptr<Connection> Writable() {
    return OpenConnection("sqlite:" + file_.string(), false);
  }

  testing::ScratchFolder folder_;
  std::filesystem::path file_ = folder_ / "host.db";
};

TEST_F(SqliteDriverTest, OpeningNamesTheFileThatFailed) {
  const Error missing = ErrorOf([&] { OpenConnection("sqlite:" + file_.string(), true); });
  EXPECT_EQ(missing.Number(), 14);  // SQLITE_CANTOPEN
  EXPECT_NE(missing.Description().find(file_.string()), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file_)) << "a read-only open created the file";

  std::ofstream(folder_ / "notes.db") << "this is no database, just some text in a file........";
  const Error foreign =
      ErrorOf([&] { OpenConnection("sqlite:" + (folder_ / "notes.db").string(), true); });
  EXPECT_EQ(foreign.Number(), 26);  // SQLITE_NOTADB
  EXPECT_NE(foreign.Description().find("notes.db"), std::string::npos) << foreign.Description();
}

TEST_F(SqliteDriverTest, RunsOneStatementPerCall) {
  auto db = Writable();
  db->Execute("CREATE TABLE T (a INTEGER)");
  db->Execute("INSERT INTO T VALUES (1);");
  db->Execute("INSERT INTO T VALUES (2); -- trailing comment");
  const Error stacked = ErrorOf([&] { db->Execute("SELECT a FROM T; DELETE FROM T"); });
  EXPECT_NE(stacked.Number(), 0);
  EXPECT_NE(stacked.Description().find("one statement"), std::string::npos);
  EXPECT_EQ(db->Execute("SELECT a FROM T").RecordCount(), 2);
  EXPECT_EQ(db->Execute("  ").RecordCount(), 0);
}

TEST_F(SqliteDriverTest, ErrorsCarryExtendedCodes) {
  auto db = Writable();
  db->Execute("CREATE TABLE T (a INTEGER PRIMARY KEY, b TEXT NOT NULL)");
  db->Execute("INSERT INTO T VALUES (1, 'x')");
  const Error unique = ErrorOf([&] { db->Execute("INSERT INTO T VALUES (1, 'y')"); });
  EXPECT_EQ(unique.Number(), 1555);  // SQLITE_CONSTRAINT_PRIMARYKEY
  EXPECT_EQ(unique.Source(), "SQLite");
  const Error syntax = ErrorOf([&] { db->Execute("SELEC 1"); });
  EXPECT_EQ(syntax.Number(), 1);
  EXPECT_NE(syntax.Description().find("syntax error"), std::string::npos);
  const Error object =
      ErrorOf([&] { db->Execute("SELECT ?", {Variant(std::shared_ptr<Object>())}); });
  EXPECT_EQ(object.Number(), errc::kTypeMismatch);
}

TEST_F(SqliteDriverTest, ExpressionsWithoutDeclaredTypeKeepTheirStorageType) {
  auto db = Writable();
  db->Execute("CREATE TABLE T (d DATE)");
  db->Execute("INSERT INTO T VALUES ('2024-01-05'), ('2024-01-31')");
  Recordset rs = db->Execute("SELECT max(d) AS m, count(*) AS n, d FROM T");
  EXPECT_EQ(rs.Fields().Item("m").Value(), Variant("2024-01-31"));
  EXPECT_EQ(rs.Fields().Item("n").Value(), Variant(int32_t{2}));
  EXPECT_EQ(rs.Fields().Item("d").Value().GetType(), Variant::Type::Date);
}

// Each kind of stored value as it comes back, row after row of one result: dates in a date
// column, texts that are no date, repaired text, long text, NULL and wide integers.
TEST_F(SqliteDriverTest, EveryRowKeepsItsValuesConversions) {
  auto db = Writable();
  db->Execute("CREATE TABLE T (k INTEGER, d DATE, t TEXT)");
  db->Execute(
      "INSERT INTO T VALUES (1, '2024-02-29 12:00', 'short'), (2, 'not a date', NULL), "
      "(3, CAST(X'32303234FF' AS TEXT), '一二三四五六七八九十'), (4, NULL, 4.5), "
      "(5000000000, '2024-01-05', '')");
  const Recordset rs = db->Execute("SELECT k, d, t FROM T ORDER BY k");
  const Variant expected[][3] = {
      {Variant(int32_t{1}), Variant(Date{45351.5}), Variant("short")},
      {Variant(int32_t{2}), Variant("not a date"), Variant(Null{})},
      {Variant(int32_t{3}), Variant("2024\xEF\xBF\xBD"), Variant("一二三四五六七八九十")},
      {Variant(int32_t{4}), Variant(Null{}), Variant("4.5")},  // TEXT affinity
      {Variant(5000000000.0), Variant(Date{45296.0}), Variant("")},
  };
  ASSERT_EQ(rs.RecordCount(), 5);
  for (size_t r = 0; r < 5; ++r) {
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(rs.At(r, c), expected[r][c]) << r << "," << c;
  }
}

// Columns repeating the row before's value, among values of other storage types that read
// as the same text or number: each row comes back as it is stored, a repeat as the row before.
TEST_F(SqliteDriverTest, ValuesRepeatedFromRowToRowComeBackAsStored) {
  auto db = Writable();
  db->Execute("CREATE TABLE T (k INTEGER, v, d DATE)");
  db->Execute(
      "INSERT INTO T VALUES (1, 'a', '2024-01-05'), (2, 'a', '2024-01-05'), (3, NULL, NULL), "
      "(4, 'a', 'soon'), (5, 1, 'soon'), (6, '1', '2024-01-05'), "
      "(7, CAST(X'41FF' AS TEXT), '2024-01-05'), (8, CAST(X'41FF' AS TEXT), NULL), "
      "(9, X'61', NULL), (10, 'a', NULL), (11, '', NULL), (12, '', NULL), (13, 1.0, 1), "
      "(14, 1, 1), (15, 1, 1.5), (16, NULL, 1.5), (17, 2.5, NULL), (18, 2.5, NULL), "
      "(19, 5000000000, NULL), (20, 5000000000, NULL)");
  const Recordset rs = db->Execute("SELECT v, d FROM T ORDER BY k");
  const Variant expected[][2] = {
      {Variant("a"), Variant(Date{45296.0})},
      {Variant("a"), Variant(Date{45296.0})},
      {Variant(Null{}), Variant(Null{})},
      {Variant("a"), Variant("soon")},
      {Variant(int32_t{1}), Variant("soon")},
      {Variant("1"), Variant(Date{45296.0})},
      {Variant("A\xEF\xBF\xBD"), Variant(Date{45296.0})},
      {Variant("A\xEF\xBF\xBD"), Variant(Null{})},
      {Variant("a"), Variant(Null{})},  // a blob reads as its bytes
      {Variant("a"), Variant(Null{})},
      {Variant(""), Variant(Null{})},
      {Variant(""), Variant(Null{})},
      {Variant(1.0), Variant(int32_t{1})},
      {Variant(int32_t{1}), Variant(int32_t{1})},
      {Variant(int32_t{1}), Variant(1.5)},
      {Variant(Null{}), Variant(1.5)},
      {Variant(2.5), Variant(Null{})},
      {Variant(2.5), Variant(Null{})},
      {Variant(5000000000.0), Variant(Null{})},
      {Variant(5000000000.0), Variant(Null{})},
  };
  ASSERT_EQ(rs.RecordCount(), 20);
  for (size_t r = 0; r < 20; ++r) {
    for (size_t c = 0; c < 2; ++c) {
      EXPECT_EQ(rs.At(r, c).GetType(), expected[r][c].GetType()) << r << "," << c;
      EXPECT_EQ(rs.At(r, c), expected[r][c]) << r << "," << c;
    }
  }
}

// A reader meets a file another connection keeps locked: one error after the busy timeout,
// told as a lock on that file, not as a fault of the statement.
TEST_F(SqliteDriverTest, ALockHeldElsewhereIsReportedAsALock) {
  Writable()->Execute("CREATE TABLE T (a INTEGER)");
  auto reader = OpenConnection("sqlite:" + file_.string(), true);
  auto writer = Writable();
  writer->Execute("BEGIN EXCLUSIVE");
  const Error locked = ErrorOf([&] { reader->Execute("SELECT a FROM T"); });
  EXPECT_EQ(locked.Number() & 0xFF, 5);  // SQLITE_BUSY
  EXPECT_TRUE(IsLockTimeout(locked)) << locked.Description();
  EXPECT_NE(locked.Description().find("another connection holds a lock on " + file_.string()),
            std::string::npos)
      << locked.Description();
  writer->Execute("COMMIT");
  EXPECT_EQ(reader->Execute("SELECT a FROM T").RecordCount(), 0);
}

// StatementTimeout after the path ends a statement that runs too long, naming the key; text
// that is not well-formed UTF-8 arrives repaired.
TEST_F(SqliteDriverTest, AStatementPastItsTimeEndsAndIllFormedTextIsRepaired) {
  Writable()->Execute("CREATE TABLE t (a TEXT)");
  Writable()->Execute("INSERT INTO t VALUES (CAST(X'41EDA08042' AS TEXT))");
  auto limited = OpenConnection("sqlite:" + file_.string() + ";StatementTimeout=1");
  const Error e = ErrorOf([&] {
    limited->Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) "
        "SELECT count(*) FROM n");
  });
  EXPECT_EQ(e.Number(), kTimeoutExpired);
  EXPECT_NE(e.Description().find("StatementTimeout"), std::string::npos) << e.Description();
  EXPECT_EQ(limited->Execute("SELECT a FROM t").At(0, 0).ToText(),
            "A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "B");
}

TEST(DriverErrors, LockTimeoutsAreToldApartFromOtherFailures) {
  const std::vector<std::pair<Error, bool>> cases = {
      {Error(5, "database is locked", "SQLite"), true},
      {Error(6, "database table is locked", "SQLite"), true},
      {Error(517, "database is locked", "SQLite"), true},  // SQLITE_BUSY_SNAPSHOT
      {Error(1, "no such column: x", "SQLite"), false},
      {Error(10, "disk I/O error", "SQLite"), false},
      {Error(0, "[HYT00] Query timeout expired", "ODBC"), true},
      {Error(7, "[55P03] canceling statement due to lock timeout", "ODBC"), true},
      {Error(1205, "[HY000] Lock wait timeout exceeded; try restarting transaction", "ODBC"), true},
      {Error(5, "[HY000] database is locked", "ODBC"), true},
      {Error(-1, "[08S01] Communication link failure", "ODBC"), false},
      {Error(5, "Invalid procedure call or argument"), false},  // the runtime's 5, no driver
  };
  for (const auto& [error, lock] : cases) {
    EXPECT_EQ(IsLockTimeout(error), lock) << error.Source() << " " << error.Report(":");
  }
  EXPECT_TRUE(IsDriverError(Error(1, "x", "ODBC")));
  EXPECT_FALSE(IsDriverError(Error(13, "Type mismatch")));
}

TEST(OpenConnection, UnknownKindsAreRefusedWithoutEchoingTheText) {
  const Error e = ErrorOf([] { OpenConnection("mysql:host=db;PWD=secret"); });
  EXPECT_EQ(e.Number(), 3706);
  EXPECT_NE(e.Description().find("'mysql:'"), std::string::npos) << e.Description();
  EXPECT_EQ(e.Description().find("secret"), std::string::npos);
  EXPECT_EQ(ErrorOf([] { OpenConnection("sqlite:"); }).Number(), 3706);
}

TEST(OdbcConnection, ConnectFailuresNameTheConnectionWithItsPasswordMasked) {
  const Error e =
      ErrorOf([] { OpenConnection("odbc:Driver=/nonexistent/libnone.so;UID=hr;PWD=secret"); });
  EXPECT_NE(e.Number(), 0);
  EXPECT_NE(e.Description().find("cannot connect to odbc:Driver=/nonexistent/libnone.so;UID=hr;"
                                 "PWD=***: "),
            std::string::npos)
      << e.Description();
  EXPECT_NE(e.Description().find("libnone.so"), std::string::npos) << e.Description();
  EXPECT_EQ(e.Description().find("secret"), std::string::npos) << e.Description();
}

TEST(MaskedConnectionText, HidesEveryPasswordValueAndNothingElse) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"sqlite:/tmp/host.db", "sqlite:/tmp/host.db"},
      {"odbc:Driver=PostgreSQL Unicode;Server=h;Uid=hr;Pwd=s3cret;",
       "odbc:Driver=PostgreSQL "
       "Unicode;Server=h;Uid=hr;Pwd=***;"},
      {"odbc:DSN=hr;PASSWORD=a=b;UID=x", "odbc:DSN=hr;PASSWORD=***;UID=x"},
      {"odbc:DSN=hr;pwd={semi;colon}}x};Port=5", "odbc:DSN=hr;pwd=***;Port=5"},
      {"odbc:pwd=first", "odbc:pwd=***"},
      {"odbc:Driver=x; Pwd =y", "odbc:Driver=x; Pwd =***"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedConnectionText(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace tally::db
