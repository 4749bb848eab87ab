/*
 * Provides a host for the frame's tests: database, class module, rights and language components
 * over an in-memory SQLite database. RegisterTestHost binds them to the ProgIDs under which the
 * frame asks for them, and each request makes a new component. The state lives in the shared
 * TestDatabase and HostLog, so settings outlast the component that wrote them. Tests set failure
 * flags in the log beforehand and read the recorded calls afterwards. Message boxes are recorded
 * and answered from a queue, and TestDeliverable describes the plug-in under test.
 */
#include "tests/frame/test_host.h"

#include "automation/error.h"
#include "automation/registry.h"
#include "hostkit/text_count.h"
#include "resources/message_table.h"

namespace tally::testing {

namespace {

// The rows carry the awkward cases: apostrophes in a team, a department and an employee's name,
// numbers of different shapes, and E009 without a factory, who must not appear in the tree. Both
// tables have the same columns, so one condition can run against either.
const char* kSchema = R"sql(
CREATE TABLE PersInfo (EmpID TEXT, Employee TEXT, Factory TEXT, Dept TEXT, Team TEXT);
CREATE TABLE DimissionInfo (EmpID TEXT, Employee TEXT, Factory TEXT, Dept TEXT, Team TEXT);
INSERT INTO PersInfo VALUES
  ('E001', '張三', '一廠', '生產部', '甲班'),
  ('E002', '李四', '一廠', '生產部', '乙班'),
  ('E003', '王五', '一廠', '品管部', 'O''Neil'),
  ('E004', 'O''Brien', '二廠', 'O''Neil', '丙班'),
  ('E005', '趙六', '二廠', 'O''Neil', '丙班'),
  ('A00123', '錢七', '二廠', '倉儲部', '丁班'),
  ('0012', '孫八', '二廠', '倉儲部', '丁班'),
  ('E009', '無廠', NULL, NULL, NULL);
INSERT INTO DimissionInfo VALUES
  ('D001', '陳離', '一廠', '生產部', '甲班'),
  ('D002', '林離', '二廠', 'O''Neil', '丙班');
)sql";

class TestDataBaseComponent : public hostkit::Cls_DataBase {
 public:
  TestDataBaseComponent(std::shared_ptr<TestDatabase> db, std::shared_ptr<HostLog> log)
      : db_(std::move(db)), log_(std::move(log)) {}
  hostkit::ConnectionPtr ActiveCn() override {
    // The flag is checked on every call, so a test may set it at any time before the connection is
    // asked for.
    if (log_->failDataBase || !db_) throw Error(3709, "The host has no open connection");
    return db_;
  }

 private:
  std::shared_ptr<TestDatabase> db_;
  std::shared_ptr<HostLog> log_;
};

// The settings file is a map in the log, keyed by file path, section and key, so nothing reaches
// the disk.
class TestClassModule : public hostkit::ClassModule {
 public:
  explicit TestClassModule(std::shared_ptr<HostLog> log) : log_(std::move(log)) {}
  std::string GetIniString(const std::string& section, const std::string& key,
                           const std::string& filePath) override {
    auto it = log_->ini.find({filePath, section, key});
    // A missing key reads as an empty string and is not an error.
    return it == log_->ini.end() ? std::string() : it->second;
  }
  void writeinifile(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& filePath) override {
    // The throw comes before both the map and the write log change, so a failed write leaves no
    // trace in either.
    if (log_->failWrite) throw Error(75, "Path/File access error: " + filePath);
    log_->ini[{filePath, section, key}] = value;
    // The list keeps order and repeats, which the map cannot show.
    log_->iniWrites.emplace_back(section, key, value);
  }
  int32_t GetTimerInStr(const std::string& text, const std::string& pattern) override {
    return hostkit::CountOccurrences(text, pattern);
  }

 private:
  std::shared_ptr<HostLog> log_;
};

class TestAuth : public hostkit::Auth {
 public:
  TestAuth(std::shared_ptr<TestDatabase> db, std::shared_ptr<HostLog> log)
      : db_(std::move(db)), log_(std::move(log)) {}

  // Root, factories, departments, teams from the personnel table, in name order.
  void InitMainTree(hostkit::ConnectionPtr&, hostkit::TreeView& tree, const std::string&,
                    const std::string&, bool) override {
    ++log_->initMainTreeCalls;
    tree.Clear();
    tree.AddNode("", "Root", "全部", 1);
    tree.SetExpanded("Root", true);
    std::map<std::string, std::string> keys;  // path -> key
    // The count doubles as the next child's index: the first use of a parent creates it as 0, so
    // numbering starts there.
    std::map<std::string, int> children;      // parent key -> count
    for (const auto& row :
         db_->Query("SELECT DISTINCT Factory, Dept, Team FROM PersInfo WHERE Factory IS NOT NULL "
                    "ORDER BY Factory, Dept, Team")) {
      std::string parent = "Root";
      std::string path;
      // Each row is walked from factory to team, adding the nodes not seen yet. The first row
      // gives Root.0, Root.0.0 and Root.0.0.0; the next, with the same factory but another
      // department, reuses Root.0 and adds Root.0.1 and Root.0.1.0.
      for (const auto& name : row) {
        // Nodes are told apart by their full path, because one name can occur at several places:
        // O'Neil is a team in one factory and a department in the other.
        path += "/" + name;
        auto it = keys.find(path);
        if (it == keys.end()) {
          const std::string key = parent + "." + std::to_string(children[parent]++);
          tree.AddNode(parent, key, name, 2);
          it = keys.emplace(path, key).first;
        }
        parent = it->second;
      }
    }
  }

  void EmployeeNode(const std::string& sql, const std::string&, const std::string&,
                    hostkit::ConnectionPtr&, std::string& caption, int32_t& count,
                    hostkit::ListBox& list, int16_t mode, bool leaversMode) override {
    // The SQL and the flag are logged before anything can fail, so tests can also inspect the
    // statement of a call that threw.
    log_->employeeSql.push_back(sql);
    log_->employeeLeavers.push_back(leaversMode);
    if (mode != 5) throw Error(5, "EmployeeNode expects mode 5");
    // Both throws come before the list is cleared, so a failed call leaves the list, the caption
    // and the count as they were.
    if (log_->failEmployeeNode) throw Error(-2147217900, "no such column: Factoryy");
    const auto rows = db_->Query(sql);
    list.Clear();
    // An entry is the number, five blanks and the name. The statement must therefore select the
    // number first and the name second; at() throws if a column is lacking.
    for (const auto& row : rows) list.AddItem(row.at(0) + "     " + row.at(1));
    caption = "部門人員";
    count = static_cast<int32_t>(rows.size());
  }

 private:
  std::shared_ptr<TestDatabase> db_;
  std::shared_ptr<HostLog> log_;
};

class TestLanguage : public hostkit::cls_Language {
 public:
  explicit TestLanguage(std::shared_ptr<HostLog> log) : log_(std::move(log)) {}
  void LoadControlInfo(hostkit::ConnectionPtr&, const std::string& resourceKey,
                       hostkit::ControlHost& window, int16_t languageType) override {
    // The texts set below are the same for any language, so the log is where a test sees which
    // resource key and language type were asked for.
    log_->loadControlInfo.emplace_back(resourceKey, "", languageType);
    window.SetControlText("CmdConfirm", "確定");
    window.SetControlText("cmdClose", "退出");
    window.SetControlText("Label1", "年份：");
  }
  std::string ReplaceRes(const std::string& text, int32_t count,
                         const std::vector<std::string>& values) override {
    std::string out = text;
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(values.size()); ++i) {
      // Marks count from 1 with two digits: the first value replaces '|01 and the tenth '|10. The
      // loop ends at the smaller of count and the number of values, and marks beyond that stay in
      // the text.
      const std::string mark = std::string("'|") + (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
      for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at)) {
        out.replace(at, mark.size(), values[static_cast<size_t>(i)]);
        // The search resumes after the inserted value; otherwise a value containing its own mark
        // would be replaced without end.
        at += values[static_cast<size_t>(i)].size();
      }
    }
    return out;
  }

 private:
  std::shared_ptr<HostLog> log_;
};

}  // namespace

TestDatabase::TestDatabase(std::string connectionString)
    : connectionString_(std::move(connectionString)) {
  // Every instance gets its own private database, which disappears when the connection is closed.
  if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw Error(1, "sqlite3_open failed");
  Run(kSchema);
}

TestDatabase::~TestDatabase() {
  sqlite3_close(db_);
}

// Components here read through Query, so a recordset request from the code under test fails loudly
// with its SQL in the message.
db::Recordset TestDatabase::Execute(std::string_view sql, const std::vector<Variant>&) {
  throw Error(5, "The frame's tests run no recordsets: " + std::string(sql));
}

void TestDatabase::Run(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // The message is copied first because sqlite3_free releases it; the throw then needs just the
    // copy.
    std::string text = message ? message : "sqlite error";
    sqlite3_free(message);
    throw Error(1, text);
  }
}

// Returns each row as text in column order. NULL becomes an empty string, so callers cannot tell
// the two apart. SQLite may reuse a column's buffer at the next step, hence the copies.
std::vector<std::vector<std::string>> TestDatabase::Query(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw Error(1, std::string(sqlite3_errmsg(db_)) + " in " + sql);
  }
  std::vector<std::vector<std::string>> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const auto* text = sqlite3_column_text(statement, i);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return rows;
}

// The factories hold shared pointers to the database and the log, which keeps both alive until
// UnregisterTestHost drops the factories or others replace them.
void RegisterTestHost(std::shared_ptr<TestDatabase> database, std::shared_ptr<HostLog> log) {
  RegisterFactory(hostkit::kDataBaseProgId, [database, log] {
    return std::make_shared<TestDataBaseComponent>(database, log);
  });
  RegisterFactory(hostkit::kClassModuleProgId,
                  [log] { return std::make_shared<TestClassModule>(log); });
  RegisterFactory(hostkit::kAuthProgId, [database, log] {
    // Counts creations, so a test can tell a reused rights object from a new one.
    ++log->authObjectsMade;
    return std::make_shared<TestAuth>(database, log);
  });
  RegisterFactory(hostkit::kLanguageProgId, [log] { return std::make_shared<TestLanguage>(log); });
}

void UnregisterTestHost() {
  UnregisterFactory(hostkit::kDataBaseProgId);
  UnregisterFactory(hostkit::kClassModuleProgId);
  UnregisterFactory(hostkit::kAuthProgId);
  UnregisterFactory(hostkit::kLanguageProgId);
}

frame::Answer RecordingDialogs::MessageBox(const std::string& text, frame::Buttons buttons,
                                           const std::string& title, frame::Icon icon) {
  boxes.push_back({text, buttons, title, icon});
  // Without a scripted answer, a yes/no question gets Yes and any other box Ok, so tests need to
  // queue answers just where they want something else.
  if (answers.empty())
    return buttons == frame::Buttons::YesNo ? frame::Answer::Yes : frame::Answer::Ok;
  const frame::Answer answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<std::string> RecordingDialogs::InputBox(const std::string&, const std::string&,
                                                      const std::string& defaultText) {
  return defaultText;
}

// The kind selects ProgID, resource key, messages and leavers rule together; anything other than
// Monthly is treated as the summary.
frame::Deliverable TestDeliverable(frame::DeliverableKind kind) {
  frame::Deliverable deliverable;
  deliverable.kind = kind;
  if (kind == frame::DeliverableKind::Monthly) {
    deliverable.progId = "Tallymonth.KQ";
    deliverable.resourceKey = "Tallymonth";
    // The function itself is stored, not a table, so the language can be chosen later.
    deliverable.messages = &res::MonthlyMessages;
    deliverable.isLeaversTable = &frame::MonthlyLeaversRule;
  } else {
    deliverable.progId = "Tallysum.KQ";
    deliverable.resourceKey = "Tallysum";
    deliverable.messages = &res::SummaryMessages;
    deliverable.isLeaversTable = &frame::SummaryLeaversRule;
  }
  return deliverable;
}

}  // namespace tally::testing
