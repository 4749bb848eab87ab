#include "tests/monthly/monthly_run.h"

#include <system_error>

#include "automation/calendar.h"
#include "database/connection.h"
#include "resources/message_table.h"
#include "samples/sample_database.h"
#include "tests/common/file_bytes.h"
#include "tests/common/shell_command.h"

namespace tally::testing {

std::filesystem::path SampleTemplate(const std::string& extension, const std::string& stem) {
  return std::filesystem::path(TALLY_SOURCE_DIR) / "samples" / "templates" / (stem + extension);
}

std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(TALLY_SOURCE_DIR) / "tests" / "monthly" / "fixtures" / name;
}

namespace {

// The host's connection with every statement written down, so a test sees how many round
// trips a run makes.
class LoggingConnection : public db::Connection {
 public:
  LoggingConnection(std::shared_ptr<db::Connection> inner,
                    std::shared_ptr<std::vector<std::string>> log)
      : inner_(std::move(inner)), log_(std::move(log)) {}
  std::string ConnectionString() const override { return inner_->ConnectionString(); }
  db::Recordset Execute(std::string_view sql, const std::vector<Variant>& params) override {
    log_->emplace_back(sql);
    return inner_->Execute(sql, params);
  }
  std::string DriverName() const override { return inner_->DriverName(); }

 private:
  std::shared_ptr<db::Connection> inner_;
  std::shared_ptr<std::vector<std::string>> log_;
};

}  // namespace

MonthlyRun::MonthlyRun(const ScratchFolder& folder, int employees, int16_t language, bool odbc)
    : folder_(folder.Path()), database_(folder.Path() / "host.db") {
  samples::SampleOptions options;
  options.employees = employees;
  samples::WriteSampleDatabase(database_, options);
  statements_ = std::make_shared<std::vector<std::string>>();
  context_.Connection = std::make_shared<LoggingConnection>(
      odbc ? db::OpenConnection(
                 "odbc:Driver=" TALLY_SQLITE_ODBC_DRIVER ";Database=" + database_.string() + ";",
                 true)
           : db::OpenConnection("sqlite:" + database_.string(), true),
      statements_);
  context_.Messages = &res::MonthlyMessages(language);
  context_.DateDelimiter = "'";
  context_.ResultTable = "AttenResult";
  dialogs_ = std::make_shared<RecordingDialogs>();
  context_.UserDialogs = dialogs_;
  module_ = std::make_unique<monthly::GeneratorRunner>(context_);
  SetPeriod("2024-01-26", "2024-02-25", "2024", "1");
}

MonthlyRun::MonthlyRun(const ScratchFolder& folder, const std::string& server, int employees)
    : MonthlyRun(folder, employees) {
  server_ = std::make_unique<ServerDatabase>(server);
  server_->LoadSample(database_);
  context_.Connection = server_->Open(true);
}

// The connection goes before its database is dropped.
MonthlyRun::~MonthlyRun() {
  module_.reset();
  context_.Connection.reset();
}

void MonthlyRun::SetPeriod(const std::string& begin, const std::string& end,
                           const std::string& year, const std::string& month) {
  monthly::MonthlyPeriod& period = module_->Period();
  period.BeginDate = *ParseDate(begin);
  period.EndDate = *ParseDate(end);
  period.DayCount = static_cast<int16_t>(DayDifference(period.BeginDate, period.EndDate) + 1);
  period.YearText = year;
  period.MonthText = month;
}

int16_t MonthlyRun::Generate(const std::vector<std::string>& employees,
                             const std::filesystem::path& templatePath, const std::string& output) {
  return module_->GenerateMonthlyReport(employees, progress_, templatePath.string(),
                                        Output(output).string(), "AttenResult");
}

void MonthlyRun::Change(const std::string& sql) {
  auto writable = db::OpenConnection("sqlite:" + database_.string(), false);
  writable->Execute(sql);
  if (server_) server_->Open(false)->Execute(sql);
}

size_t MonthlyRun::StatementsWith(const std::string& part) const {
  size_t count = 0;
  for (const std::string& sql : *statements_) count += sql.find(part) != std::string::npos;
  return count;
}

std::vector<std::string> MonthlyRun::Column(const std::string& sql) {
  db::Recordset rows = context_.Connection->Execute(sql);
  std::vector<std::string> values;
  for (; !rows.AtEnd(); rows.MoveNext()) values.push_back(rows.Fields().Item(0).Value().ToText());
  return values;
}

int RunReportCheck(const std::filesystem::path& report, const std::filesystem::path& database,
                   const std::string& begin, const std::string& end,
                   const std::vector<std::string>& employees, std::string* output) {
  std::string command = "/usr/bin/python3 " + ShellQuoted(TALLY_MONTHLY_CHECKER) + " " +
                        ShellQuoted(report.string()) + " " + ShellQuoted(database.string()) + " " +
                        begin + " " + end;
  for (const std::string& id : employees) command += " " + ShellQuoted(id);
  const CommandResult result = RunCommand(command + " 2>&1");
  if (output) output->append(result.output);
  return result.status;
}

int CompareWorkbooks(const std::filesystem::path& expected, const std::filesystem::path& actual,
                     std::string* output) {
  const CommandResult result =
      RunCommand("/usr/bin/python3 " + ShellQuoted(TALLY_COMPARE_WORKBOOKS) + " " +
                 ShellQuoted(expected.string()) + " " + ShellQuoted(actual.string()) + " 2>&1");
  if (output) output->append(result.output);
  return result.status;
}

bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(a, ec) || !std::filesystem::is_regular_file(b, ec)) {
    return false;
  }
  return FileBytes(a) == FileBytes(b);
}

}  // namespace tally::testing
