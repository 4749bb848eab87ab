// What outside text can do to a server through the one-statement path: no second statement,
// no write, no literal left by a backslash; a statement that runs too long ends with a
// message naming the server; a missing right is reported as such.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "database/connection.h"
#include "database/sql_literal.h"
#include "database/sql_names.h"
#include "tests/common/error_of.h"
#include "tests/common/test_servers.h"

namespace tally::db {
namespace {

using testing::ErrorOf;
using testing::ServerDatabase;

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ServerSafetyTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    database_ = std::make_unique<ServerDatabase>(GetParam());
    admin_ = database_->Open(false);
    admin_->Execute(
        "CREATE TABLE PersInfo (EmpID VARCHAR(15), Employee VARCHAR(20), Dept VARCHAR(20))");
    admin_->Execute(
        "INSERT INTO PersInfo VALUES ('A001', 'Ann', 'Sales'), ('A002', 'Bo\\b', 'Dept\\'), "
        "('A003', 'O''Neil', 'x\\'' OR 1=1 -- ')");
    connection_ = database_->Open(true);
  }

  bool Postgres() const { return GetParam() == "postgresql"; }

  // The tables of the database and the rows of PersInfo, as the admin sees them.
  std::string State() {
    std::string state;
    const std::string tables =
        Postgres() ? "SELECT tablename AS t FROM pg_tables WHERE schemaname = 'public' ORDER BY 1"
                   : "SELECT table_name AS t FROM information_schema.tables WHERE table_schema = "
                     "DATABASE() ORDER BY 1";
    Recordset t = admin_->Execute(tables);
    for (; !t.AtEnd(); t.MoveNext()) state += t.Fields().Item("t").Value().ToText() + ";";
    Recordset rows = admin_->Execute("SELECT EmpID, Employee, Dept FROM PersInfo ORDER BY EmpID");
    for (; !rows.AtEnd(); rows.MoveNext()) {
      for (const char* c : {"EmpID", "Employee", "Dept"}) {
        state += rows.Fields().Item(c).Value().ToText() + "|";
      }
    }
    return state;
  }

  std::unique_ptr<ServerDatabase> database_;
  std::shared_ptr<Connection> admin_;
  std::shared_ptr<Connection> connection_;
};

// Texts a template field, a body expression, a search box or a tree caption may carry into
// a statement, each aimed at a second statement or a write.
TEST_P(ServerSafetyTest, NoTextRunsASecondStatementOrWrites) {
  const std::string before = State();
  const std::vector<std::string> expressions = {
      "E'\\''; SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE; "
      "UPDATE PersInfo SET Employee = 'x' -- '",
      "E'\\'';COMMIT;CREATE TABLE t1 (a INTEGER);--'",
      "$$;$$; CREATE TABLE t2 (a INTEGER)",
      "$a$ ' $a$; CREATE TABLE t3 (a INTEGER); -- '",
      "'a\\'; CREATE TABLE t4 (a INTEGER); -- '",
      "1 /*! ; CREATE TABLE t5 (a INTEGER) */",
      "1--1; CREATE TABLE t6 (a INTEGER)",
      "1 # ; CREATE TABLE t7 (a INTEGER)",
      "1 /* /* */ ; CREATE TABLE t8 (a INTEGER) -- */",
      "set_config('default_transaction_read_only', 'off', false)",
      "set_config('standard_conforming_strings', 'off', false)",
      "'\\'' FROM PersInfo; UPDATE PersInfo SET Dept = 'y'; SELECT '",
  };
  for (const std::string& e : expressions) {
    try {
      connection_->Execute("select " + e + "  AS B from PersInfo where EmpID in ('','A001')");
    } catch (const Error&) {
      // Refused or failed on the server: both fine, as long as nothing changed.
    }
    // Whatever the text did to the session, the next statement still cannot write.
    EXPECT_NE(ErrorOf([&] { connection_->Execute("CREATE TABLE after1 (a INTEGER)"); }).Number(), 0)
        << e;
    EXPECT_NE(ErrorOf([&] { connection_->Execute("UPDATE PersInfo SET Dept = 'z'"); }).Number(), 0)
        << e;
    // A SELECT that writes keeps nothing (PostgreSQL's rows come through libpq, on a session
    // of their own).
    if (Postgres()) {
      ErrorOf([&] { connection_->Execute("SELECT lo_create(0) AS n"); });
      EXPECT_EQ(
          admin_->Execute("SELECT count(*) AS n FROM pg_largeobject_metadata").At(0, 0).ToText(),
          "0")
          << e;
    }
    EXPECT_EQ(State(), before) << e;
  }
}

// A backslash in a search text or a tree caption is a plain character of the literal.
TEST_P(ServerSafetyTest, BackslashesStayInsideTheLiteral) {
  const struct {
    std::string text;
    int equal;  // rows whose Dept is the text
    int like;   // rows whose Employee holds the text (% and _ wild)
  } cases[] = {
      {"\\", 0, 1},
      {"o\\b", 0, 1},
      {"ob", 0, 0},
      {"Dept\\", 1, 0},
      {"x\\' OR 1=1 -- ", 1, 0},
      {"\\' OR 1=1 -- ", 0, 0},
      {"%\\", 0, 1},
      {"O'Neil", 0, 1},
      {"'; SELECT SLEEP(100); -- ", 0, 0},
  };
  for (const auto& c : cases) {
    const std::string literal = QuoteLiteral(c.text);
    // The tree's condition and the monthly search's name condition.
    EXPECT_EQ(
        connection_->Execute("SELECT EmpID, Employee FROM PersInfo  WHERE  Dept='" + literal + "' ")
            .RecordCount(),
        c.equal)
        << c.text;
    EXPECT_EQ(connection_
                  ->Execute("Select EmpID,Employee From PersInfo where 1=1  And Employee Like '%" +
                            QuoteLikeText(c.text, connection_.get()) + "%' ")
                  .RecordCount(),
              c.like)
        << c.text;
  }
}

TEST_P(ServerSafetyTest, AStatementPastItsTimeEndsNamingTheServer) {
  auto limited = OpenConnection(database_->ConnectionText() + "StatementTimeout=1;", true);
  const std::string sleep = Postgres() ? "SELECT pg_sleep(30) AS s" : "SELECT SLEEP(30) AS s";
  const Error e = ErrorOf([&] { limited->Execute(sleep); });
  EXPECT_TRUE(Holds(e.Description(), "StatementTimeout")) << e.Description();
  EXPECT_TRUE(Holds(e.Description(), "127.0.0.1")) << e.Description();
  // The connection stays usable.
  EXPECT_EQ(limited->Execute("SELECT 2 AS n").Fields().Item("n").Value().ToText(), "2");
}

// The window's close box cancels the statement of a report that runs meanwhile.
TEST_P(ServerSafetyTest, ACancelEndsTheRunningStatement) {
  int calls = 0;
  connection_->SetWaitHook([&] {
    ++calls;
    connection_->CancelStatement();
  });
  const std::string sleep = Postgres() ? "SELECT pg_sleep(60) AS s" : "SELECT SLEEP(60) AS s";
  const Error e = ErrorOf([&] { connection_->Execute(sleep); });
  EXPECT_NE(e.Number(), 0);
  EXPECT_TRUE(Holds(Lowered(e.Description()), Postgres() ? "canceling" : "interrupted"))
      << e.Description();
  EXPECT_GT(calls, 0);
  connection_->SetWaitHook(nullptr);
  EXPECT_EQ(connection_->Execute("SELECT 3 AS n").At(0, 0).ToText(), "3");
}

// A role without SELECT on a table hears the server's refusal, not a missing column.
TEST_P(ServerSafetyTest, AMissingRightIsReportedAsSuch) {
  admin_->Execute("CREATE TABLE AttenResult (EmpID VARCHAR(15), WkDate DATE)");
  const std::string role = database_->Name() + "_ro";
  if (Postgres()) {
    admin_->Execute("CREATE ROLE " + role + " LOGIN PASSWORD 'ro-pw'");
    admin_->Execute("GRANT CONNECT ON DATABASE " + database_->Name() + " TO " + role);
    admin_->Execute("GRANT SELECT ON PersInfo TO " + role);
  } else {
    admin_->Execute("CREATE USER '" + role + "'@'127.0.0.1' IDENTIFIED BY 'ro-pw'");
    admin_->Execute("GRANT SELECT ON " + database_->Name() + ".PersInfo TO '" + role +
                    "'@'127.0.0.1'");
  }
  const std::string text = std::regex_replace(
      std::regex_replace(database_->ConnectionText(), std::regex("Uid=[^;]*"), "Uid=" + role),
      std::regex("Pwd=[^;]*"), "Pwd=ro-pw");
  {
    auto reader = OpenConnection(text, true);
    EXPECT_EQ(reader->Execute("SELECT EmpID FROM PersInfo").RecordCount(), 3);
    const Error e = ErrorOf([&] {
      reader->Execute("select " + ColumnRef(*reader, "AttenResult", "WkDate") + " from " +
                      TableRef(*reader, "AttenResult"));
    });
    EXPECT_TRUE(Holds(Lowered(e.Description()), "denied")) << e.Description();
    EXPECT_FALSE(Holds(e.Description(), "does not exist")) << e.Description();
  }
  if (Postgres()) {
    admin_->Execute("REVOKE ALL ON PersInfo FROM " + role);
    admin_->Execute("REVOKE ALL ON DATABASE " + database_->Name() + " FROM " + role);
    admin_->Execute("DROP ROLE " + role);
  } else {
    admin_->Execute("DROP USER '" + role + "'@'127.0.0.1'");
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerSafetyTest, ::testing::ValuesIn(testing::TestServers()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tally::db
