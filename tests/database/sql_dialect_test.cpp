// The dialect a connection gets from its driver, and the host's texts left as they are.
#include <gtest/gtest.h>

#include "database/connection.h"
#include "database/sql_dialect.h"
#include "database/sql_names.h"
#include "database/statement_text.h"
#include "tests/common/scratch_folder.h"

namespace tally::db {
namespace {

TEST(SqlDialect, TheDriversDbmsNameDecides) {
  const struct {
    const char* dbms;
    DialectKind kind;
  } cases[] = {
      {"PostgreSQL", DialectKind::PostgreSql},
      {"MariaDB", DialectKind::MariaDb},
      {"MySQL", DialectKind::MariaDb},
      {"SQLite", DialectKind::Host},
      {"Microsoft SQL Server", DialectKind::Host},
      {"ACCESS", DialectKind::Host},
      {"", DialectKind::Host},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlDialect::ForDbms(c.dbms).Kind(), c.kind) << c.dbms;
}

TEST(SqlDialect, QuotesAndComparesTheServersWay) {
  const SqlDialect host;
  const SqlDialect postgres(DialectKind::PostgreSql);
  const SqlDialect maria(DialectKind::MariaDb);
  EXPECT_EQ(host.Quoted("AS"), "[AS]");
  EXPECT_EQ(postgres.Quoted("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(maria.Quoted("a`b"), "`a``b`");
  EXPECT_EQ(host.CaseBlindEquals("TableName", "?"), "TableName = ?");
  EXPECT_EQ(postgres.CaseBlindEquals("TableName", "'x'"), "UPPER(TableName) = UPPER('x')");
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
  EXPECT_TRUE(sqlite->Dialect().HostTexts());
  EXPECT_EQ(TableRef(*sqlite, "Persinfo"), "Persinfo");
  EXPECT_EQ(ColumnRef(*sqlite, "PersInfo", "empid"), "empid");
  EXPECT_EQ(AliasRef(*sqlite, "AS", "[AS]"), "[AS]");
  EXPECT_EQ(ExpressionRef(*sqlite, "PersInfo", "[出勤天數]+[OTDays] & '[x]'"),
            "[出勤天數]+[OTDays] & '[x]'");
}

}  // namespace
}  // namespace tally::db
