#include "samples/sqlite_writer.h"

#include <sqlite3.h>

#include <string>

#include "automation/error.h"

namespace tally::samples {
namespace {

[[noreturn]] void Fail(sqlite3* db, int rc, const std::string& context) {
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw Error(db ? sqlite3_extended_errcode(db) : rc, context + ": " + message);
}

}  // namespace

SqliteFile::SqliteFile(const std::filesystem::path& path) : path_(path) {
  int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error(rc, "cannot create " + path.string() + ": " + message);
  }
}

SqliteFile::~SqliteFile() {
  if (db_) sqlite3_close_v2(db_);
}

void SqliteFile::Execute(std::string_view sql) {
  std::string text(sql);
  char* error = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw Error(sqlite3_extended_errcode(db_), path_.string() + ": " + message);
  }
}

SqliteStatement SqliteFile::Prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) Fail(db_, rc, path_.string() + ": " + std::string(sql));
  return SqliteStatement(*this, statement);
}

void SqliteFile::Close() {
  if (!db_) return;
  int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) Fail(db_, rc, "cannot finish " + path_.string());
  db_ = nullptr;
}

SqliteStatement::SqliteStatement(SqliteFile& file, sqlite3_stmt* statement)
    : file_(&file), statement_(statement) {}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : file_(other.file_), statement_(other.statement_), next_(other.next_) {
  other.statement_ = nullptr;
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(statement_);
}

void SqliteStatement::Check(int rc, const char* what) const {
  if (rc != SQLITE_OK) Fail(file_->Handle(), rc, std::string(what) + " " + sqlite3_sql(statement_));
}

SqliteStatement& SqliteStatement::Text(std::string_view value) {
  Check(sqlite3_bind_text(statement_, next_++, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT),
        "bind");
  return *this;
}

SqliteStatement& SqliteStatement::OptionalText(const std::optional<std::string>& value) {
  return value ? Text(*value) : Null();
}

SqliteStatement& SqliteStatement::Int(int64_t value) {
  Check(sqlite3_bind_int64(statement_, next_++, value), "bind");
  return *this;
}

SqliteStatement& SqliteStatement::Real(double value) {
  Check(sqlite3_bind_double(statement_, next_++, value), "bind");
  return *this;
}

SqliteStatement& SqliteStatement::OptionalReal(std::optional<double> value) {
  return value ? Real(*value) : Null();
}

SqliteStatement& SqliteStatement::Null() {
  Check(sqlite3_bind_null(statement_, next_++), "bind");
  return *this;
}

void SqliteStatement::Run() {
  int rc = sqlite3_step(statement_);
  if (rc != SQLITE_DONE) Fail(file_->Handle(), rc, sqlite3_sql(statement_));
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  next_ = 1;
}

bool SqliteStatement::Row() {
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) Fail(file_->Handle(), rc, sqlite3_sql(statement_));
  return false;
}

std::string SqliteStatement::ColumnText(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace tally::samples
