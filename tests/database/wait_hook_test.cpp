// A statement beside a waiting caller: the hook runs while it does, a cancel from the hook
// ends it with the database's word, a statement started from the hook is refused as busy.
#include <gtest/gtest.h>

#include <string>

#include "automation/error.h"
#include "database/connection.h"
#include "tests/common/error_of.h"
#include "tests/common/scratch_folder.h"

namespace tally::db {
namespace {

using testing::ErrorOf;

// Counts to a billion: minutes of work unless something stops it.
constexpr const char* kLong =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) "
    "SELECT count(*) AS c FROM n";

class WaitHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string file = (folder_ / "hook.db").string();
    OpenConnection("sqlite:" + file, false)->Execute("CREATE TABLE t (a INTEGER)");
    connection_ = OpenConnection("sqlite:" + file);
  }
  testing::ScratchFolder folder_;
  std::shared_ptr<Connection> connection_;
};

TEST_F(WaitHookTest, ACancelFromTheHookEndsTheStatement) {
  int calls = 0;
  connection_->SetWaitHook([&] {
    ++calls;
    connection_->CancelStatement();
  });
  const Error e = ErrorOf([&] { connection_->Execute(kLong); });
  EXPECT_NE(e.Description().find("interrupt"), std::string::npos) << e.Description();
  EXPECT_GT(calls, 0);
  // Without the hook the connection works as before, on the calling thread.
  connection_->SetWaitHook(nullptr);
  EXPECT_EQ(connection_->Execute("SELECT 7 AS n").At(0, 0).ToText(), "7");
}

TEST_F(WaitHookTest, AStatementFromTheHookIsRefusedAsBusy) {
  std::string inner;
  connection_->SetWaitHook([&] {
    if (inner.empty()) inner = ErrorOf([&] { connection_->Execute("SELECT 1"); }).Description();
    connection_->CancelStatement();
  });
  ErrorOf([&] { connection_->Execute(kLong); });
  EXPECT_NE(inner.find("busy"), std::string::npos) << inner;
  // A quick statement under the hook gives its rows as usual.
  connection_->SetWaitHook([] {});
  EXPECT_EQ(connection_->Execute("SELECT count(*) AS c FROM t").At(0, 0).ToText(), "0");
}

}  // namespace
}  // namespace tally::db
