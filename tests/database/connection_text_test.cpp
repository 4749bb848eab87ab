// Connection texts: our own timeout keys taken out before the driver sees the text, the
// server named for messages, passwords masked.
#include <gtest/gtest.h>

#include "automation/error.h"
#include "database/connection_text.h"
#include "tests/common/error_of.h"

namespace tally::db {
namespace {

TEST(ConnectionLimits, TheTimeoutKeysAreTakenOutOfTheDriversText) {
  const struct {
    const char* text;
    const char* left;
    int login, statement;
  } cases[] = {
      {"DSN=host;", "DSN=host;", 15, 300},
      {"DSN=host;LoginTimeout=5;StatementTimeout=900;", "DSN=host;", 5, 900},
      {"Driver=x;statementtimeout = 0;Database=y;", "Driver=x;Database=y;", 15, 0},
      {"LOGINTIMEOUT=2;Driver=x;Pwd={a;StatementTimeout=1}", "Driver=x;Pwd={a;StatementTimeout=1}",
       2, 300},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    const ConnectionLimits limits = TakeConnectionLimits(text);
    EXPECT_EQ(text, c.left) << c.text;
    EXPECT_EQ(limits.loginSeconds, c.login) << c.text;
    EXPECT_EQ(limits.statementSeconds, c.statement) << c.text;
  }
}

TEST(ConnectionLimits, AValueThatIsNoWholeNumberOfSecondsIsRefusedByName) {
  for (const char* text : {"DSN=x;StatementTimeout=abc", "DSN=x;LoginTimeout=-1",
                           "DSN=x;StatementTimeout=86401", "DSN=x;StatementTimeout="}) {
    std::string t = text;
    const Error e = testing::ErrorOf([&] { TakeConnectionLimits(t); });
    EXPECT_NE(e.Description().find("Timeout"), std::string::npos) << text;
  }
}

TEST(ConnectionLimits, ADatabasePathMayBeFollowedByTheKeysOnly) {
  std::string path = "/data/host;1.db;StatementTimeout=7";
  EXPECT_EQ(TakeTrailingConnectionLimits(path).statementSeconds, 7);
  EXPECT_EQ(path, "/data/host;1.db");
  std::string plain = "/data/a;b.db";
  EXPECT_EQ(TakeTrailingConnectionLimits(plain).statementSeconds, 300);
  EXPECT_EQ(plain, "/data/a;b.db");
  std::string extra = "/data/a.db;StatementTimeout=7;Mode=rw";
  const Error e = testing::ErrorOf([&] { TakeTrailingConnectionLimits(extra); });
  EXPECT_NE(e.Description().find("Mode=rw"), std::string::npos) << e.Description();
}

TEST(ConnectionText, TheServerIsNamedWithoutThePassword) {
  const struct {
    const char* text;
    const char* server;
  } cases[] = {
      {"Driver=PostgreSQL;Server=10.0.0.5;Port=5433;Pwd=secret;", "10.0.0.5:5433"},
      {"Driver=MariaDB;SERVER=db.local;UID=a;", "db.local"},
      {"DSN=hostdb;PWD=x", "DSN hostdb"},
      {"Driver=x;Database=y", "the ODBC data source"},
  };
  for (const auto& c : cases) EXPECT_EQ(ServerOfConnectionText(c.text), c.server) << c.text;
}

}  // namespace
}  // namespace tally::db
