#pragma once
// A small host for the frame's tests: real implementations of the host components over an
// in-memory SQLite database and an in-memory settings store, and dialogs that record what
// they were asked and answer from a queue.

#include <sqlite3.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "database/connection.h"
#include "frame/dialogs.h"
#include "frame/kq.h"
#include "hostkit/components.h"

namespace tally::testing {

// An SQLite database with PersInfo, DimissionInfo and a few employees (one team O'Neil).
class TestDatabase : public db::Connection {
 public:
  explicit TestDatabase(std::string connectionString = "Provider=SQLite;Data Source=:memory:");
  ~TestDatabase() override;
  std::string ConnectionString() const override { return connectionString_; }
  db::Recordset Execute(std::string_view sql, const std::vector<Variant>& params = {}) override;
  std::string DriverName() const override { return "sqlite"; }

  // Rows of a statement as texts (NULL as "").
  std::vector<std::vector<std::string>> Query(const std::string& sql);
  void Run(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
  std::string connectionString_;
};

// Everything the test host's components did and what they hand out.
struct HostLog {
  std::vector<std::string> employeeSql;  // EmployeeNode's statements, in order
  std::vector<bool> employeeLeavers;
  int initMainTreeCalls = 0;
  int authObjectsMade = 0;
  std::vector<std::tuple<std::string, std::string, int16_t>> loadControlInfo;  // key, -, type
  // Settings: (file, section, key) -> value, kept across windows like a file.
  std::map<std::tuple<std::string, std::string, std::string>, std::string> ini;
  std::vector<std::tuple<std::string, std::string, std::string>> iniWrites;  // section, key, value
  bool failEmployeeNode = false;
  bool failWrite = false;
  bool failDataBase = false;
};

// Registers the four ProgIDs over `database`; the log collects what happened.
void RegisterTestHost(std::shared_ptr<TestDatabase> database, std::shared_ptr<HostLog> log);
void UnregisterTestHost();

class RecordingDialogs : public frame::Dialogs {
 public:
  struct Box {
    std::string text;
    frame::Buttons buttons;
    std::string title;
    frame::Icon icon;
  };
  frame::Answer MessageBox(const std::string& text, frame::Buttons buttons,
                           const std::string& title, frame::Icon icon) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  std::vector<Box> boxes;
  std::deque<frame::Answer> answers;
};

// A monthly (or summary) deliverable over the real message tables.
frame::Deliverable TestDeliverable(frame::DeliverableKind kind);

}  // namespace tally::testing
