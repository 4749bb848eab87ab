// One statement or more, as each database reads the text: literals, quoted names and
// comments by that database's own rules, so that nothing hides a ';' from the check.
#include <gtest/gtest.h>

#include "database/statement_text.h"

namespace tally::db {
namespace {

constexpr auto kHost = DialectKind::Host;
constexpr auto kPg = DialectKind::PostgreSql;
constexpr auto kMaria = DialectKind::MariaDb;

TEST(NotOneStatement, EachDialectReadsLiteralsAndCommentsItsOwnWay) {
  const struct {
    const char* sql;
    bool host, postgres, maria;  // refused there
  } cases[] = {
      {"SELECT 1", false, false, false},
      {"SELECT 1 ; -- done\n /* end */ ", false, false, false},
      {"SELECT ';DROP TABLE x' AS t", false, false, false},
      {"SELECT 1; SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", true, true, true},
      // An escape string: \' is a quote inside it, so the ';' stands outside on PostgreSQL.
      {"select E'\\''; create table t(a int)", true, true, true},
      {"select E'\\'' AS a, e'\\\\' AS b", true, false, true},
      {"select 1E'\\''; drop table t", true, true, true},
      // A backslash is a plain character in a standard string (and with NO_BACKSLASH_ESCAPES).
      {"select 'a\\'; drop table t; -- '", true, true, true},
      {"select 'a\\' AS x", false, false, false},
      {"select U&'\\' ; drop table t", true, true, true},
      // Dollar quotes hide quotes and ';' alike; a$b$ is a name.
      {"select $$;$$ AS a", true, false, true},
      {"select $x$ ' $x$; drop table t -- '", false, true, false},
      {"select $x$ ; $y$ $x$ AS a", true, false, true},
      {"select a$b$; drop table t", true, true, true},
      {"select $1; drop table t", true, true, true},
      // PostgreSQL nests block comments.
      {"select 1 /* /* */ ; */", true, false, true},
      // MariaDB: -- before a blank only, # comments, executable comments refused.
      {"select 1--1; drop table t", false, false, true},
      {"select 1 --\tx; drop table t", false, false, false},
      {"select 1 # ; drop table t", true, true, false},
      {"select 1 /*! ; drop table t */", false, false, true},
      {"select 1 /*M!100000 ' */ ; drop table t -- ' */", true, true, true},
      {"select \"a;b\" FROM t", false, false, false},
      {"select `a;b` FROM t", false, true, false},
      {"select [a;b] FROM t", false, true, true},
      // Left open: the database would read the rest in another way than we did.
      {"select 'abc", true, true, true},
      {"select 1 /* abc", true, true, true},
      {"select $q$ abc", false, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NotOneStatement(c.sql, kHost).has_value(), c.host) << "host: " << c.sql;
    EXPECT_EQ(NotOneStatement(c.sql, kPg).has_value(), c.postgres) << "postgresql: " << c.sql;
    EXPECT_EQ(NotOneStatement(c.sql, kMaria).has_value(), c.maria) << "mariadb: " << c.sql;
  }
}

TEST(NotOneStatement, TheReasonSaysWhatWasFound) {
  EXPECT_NE(NotOneStatement("select 1; select 2", kPg)->find("second statement"),
            std::string::npos);
  EXPECT_NE(NotOneStatement("select 'x", kMaria)->find("not closed"), std::string::npos);
  EXPECT_NE(NotOneStatement("select /*! 1 */", kMaria)->find("executable"), std::string::npos);
}

}  // namespace
}  // namespace tally::db
