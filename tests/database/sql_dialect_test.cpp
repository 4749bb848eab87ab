// The dialect a connection gets from its driver, and the host's texts left as they are.
#include <gtest/gtest.h>

#include "database/connection.h"
#include "database/sql_dialect.h"
#include "database/sql_names.h"
#include "database/statement_text.h"
#include "tests/common/scratch_folder.h"

namespace tally::db {
namespace {

TEST(SqlDialect, TheDriverAndItsDbmsNameDecide) {
  const struct {
    const char* driver;
    const char* dbms;
    DialectKind kind;
  } cases[] = {
      {"psqlodbcw.so", "PostgreSQL", DialectKind::PostgreSql},
      {"libmaodbc.so", "MariaDB", DialectKind::MariaDb},
      {"libmyodbc8w.so", "MySQL", DialectKind::MariaDb},
      {"libsqlite3odbc.so", "SQLite", DialectKind::Sqlite},
      {"libtdsodbc.so", "Microsoft SQL Server", DialectKind::SqlServer},
      {"libtdsodbc.so.0", "", DialectKind::SqlServer},
      {"msodbcsql18.so", "Microsoft SQL Server", DialectKind::Host},
      {"libmdbodbc.so", "ACCESS", DialectKind::Access},
      {"", "", DialectKind::Host},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SqlDialect::ForDriver(c.driver, c.dbms).Kind(), c.kind) << c.driver << " " << c.dbms;
  }
}

// Every per-database answer, one row a dialect.
TEST(SqlDialect, AnswersEachQuestionForItsDatabase) {
  const struct {
    DialectKind kind;
    const char* name;
    const char* quoted;  // of a"b`]c
    const char* equals;  // CaseBlindEquals("TableName", "'x'")
    const char* date;    // 9 February 2024
    const char* readOnly;
    bool catalogue, oneStatement, blocks;
  } cases[] = {
      {DialectKind::Host, "host", "[a\"b`]]c]", "TableName = 'x'", "'2024-02-09'", "", false, false,
       false},
      {DialectKind::Sqlite, "sqlite", "[a\"b`]]c]", "TableName = 'x'", "'2024-02-09'",
       "PRAGMA query_only = 1", false, false, false},
      {DialectKind::Access, "access", "[a\"b`]]c]", "TableName = 'x'", "#2024-02-09#", "", false,
       false, false},
      {DialectKind::PostgreSql, "postgresql", "\"a\"\"b`]c\"", "UPPER(TableName) = UPPER('x')",
       "'2024-02-09'", "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", true, true, true},
      {DialectKind::MariaDb, "mariadb", "`a\"b``]c`", "UPPER(TableName) = UPPER('x')",
       "'2024-02-09'", "SET SESSION TRANSACTION READ ONLY", true, true, true},
      {DialectKind::SqlServer, "sqlserver", "[a\"b`]]c]", "TableName = 'x'", "'2024-02-09'", "",
       true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SqlDialect dialect(c.kind);
    EXPECT_EQ(dialect.Name(), c.name);
    EXPECT_EQ(dialect.Quoted("a\"b`]c"), c.quoted);
    EXPECT_EQ(dialect.CaseBlindEquals("TableName", "'x'"), c.equals);
    EXPECT_EQ(dialect.DateLiteral(Date{45331}), c.date);
    EXPECT_EQ(dialect.ReadOnlyStatement(), c.readOnly);
    EXPECT_EQ(dialect.NamesFromCatalogue(), c.catalogue);
    EXPECT_EQ(dialect.OneStatementPerCall(), c.oneStatement);
    EXPECT_EQ(dialect.FetchBlockRows() > 0, c.blocks);
  }
  EXPECT_EQ(SqlDialect(DialectKind::MariaDb).SessionSettings(),
            std::vector<std::string>{"SET SESSION in_predicate_conversion_threshold = 0"});
  EXPECT_TRUE(SqlDialect(DialectKind::PostgreSql).SessionSettings().empty());
  EXPECT_EQ(SqlDialect(DialectKind::MariaDb).CaseBlindEquals("SubItem", "'x'", "="),
            "UPPER(SubItem)=UPPER('x')");
}

// A refused CREATE TABLE gets the grant that lifts it; other failures get nothing.
TEST(SqlDialect, SaysWhatToGrantWhenCreatingTablesIsRefused) {
  const struct {
    DialectKind kind;
    const char* message;
    const char* advice;  // a part of it; "" for none
  } cases[] = {
      {DialectKind::PostgreSql,
       "[42501] ERROR: permission denied for schema public;\nError while executing the query",
       "GRANT USAGE, CREATE ON SCHEMA public TO \"hr\"; or give the user a database of its own: "
       "ALTER DATABASE \"tally\" OWNER TO \"hr\";"},
      {DialectKind::PostgreSql, "ERROR: permission denied for schema hr_data", "SCHEMA hr_data TO"},
      {DialectKind::PostgreSql, "[42P07] ERROR: relation \"tableinfo\" already exists", ""},
      {DialectKind::MariaDb, "[42000] CREATE command denied to user 'hr'@'localhost' for table",
       "GRANT CREATE, INDEX, INSERT, SELECT, DROP ON `tally`.* TO hr;"},
      {DialectKind::MariaDb, "permission denied for schema public", ""},
      {DialectKind::Sqlite, "permission denied for schema public", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string advice = SqlDialect(c.kind).CreateRightsAdvice(c.message, "hr", "tally");
    if (*c.advice == 0) {
      EXPECT_EQ(advice, "");
    } else {
      EXPECT_NE(advice.find(c.advice), std::string::npos) << advice;
    }
  }
  EXPECT_EQ(SqlDialect(DialectKind::PostgreSql).DoubleType(), "DOUBLE PRECISION");
  EXPECT_EQ(SqlDialect(DialectKind::MariaDb).TableOptions(), " DEFAULT CHARSET=utf8mb4");
  EXPECT_TRUE(SqlDialect(DialectKind::MariaDb).TakesTheSampleCopy());
  EXPECT_FALSE(SqlDialect(DialectKind::SqlServer).TakesTheSampleCopy());
}

TEST(StatementText, ASecondStatementIsFoundOutsideQuotesAndComments) {
  const struct {
    const char* sql;
    bool second;
  } cases[] = {
      {"SELECT 1", false},
      {"SELECT 1;", false},
      {"SELECT 1 ; -- done\n  /* really */ ", false},
      {"SELECT ';DROP TABLE x' AS t", false},
      {"SELECT 'it''s; fine' AS \"a;b\", `c;d`, [e;f] FROM t", false},
      {"SELECT 1 -- ; DELETE FROM t", false},
      {"SELECT 1; SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", true},
      {"SELECT 1 /* x */; DELETE FROM t", true},
      {"SELECT 'a''';DELETE FROM t", true},
  };
  for (const auto& c : cases) EXPECT_EQ(HoldsSecondStatement(c.sql), c.second) << c.sql;
}

// SQLite keeps the host's own statements: every name helper gives its input back.
TEST(SqlNames, TheHostsDatabasesGetTheTextsAsWritten) {
  testing::ScratchFolder folder;
  auto sqlite = OpenConnection("sqlite:" + (folder / "host.db").string(), false);
  sqlite->Execute("CREATE TABLE PersInfo (EmpID TEXT)");
  EXPECT_EQ(sqlite->Dialect().Kind(), DialectKind::Sqlite);
  EXPECT_EQ(TableRef(*sqlite, "Persinfo"), "Persinfo");
  EXPECT_EQ(ColumnRef(*sqlite, "PersInfo", "empid"), "empid");
  EXPECT_EQ(AliasRef(*sqlite, "AS", "[AS]"), "[AS]");
  EXPECT_EQ(ExpressionRef(*sqlite, "PersInfo", "[出勤天數]+[OTDays] & '[x]'"),
            "[出勤天數]+[OTDays] & '[x]'");
}

}  // namespace
}  // namespace tally::db
