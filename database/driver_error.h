#pragma once
// Errors of the database drivers: the database's own code and message, with the statement.

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/error.h"

namespace tally::db {

// The generic failure number of the classic data library, for drivers that give no code.
inline constexpr int32_t kUnspecifiedFailure = -2147467259;  // 0x80004005
// The classic data library's number for a statement or login that ran out of time.
inline constexpr int32_t kTimeoutExpired = -2147217871;  // 0x80040E31

// The first 200 characters of a statement (cut at a character boundary, "..." when cut).
std::string StatementExcerpt(std::string_view sql);

// Whether the error came from a database driver (its source is "SQLite" or "ODBC").
bool IsDriverError(const Error& error);

// A statement that gave up waiting for a lock another connection holds (a busy or locked
// SQLite file, a server's lock or statement timeout): the database is in use, not broken.
bool IsLockTimeout(const Error& error);

// message + " (statement: " + excerpt + ")", raised with the driver's number.
[[noreturn]] void ThrowStatementError(int32_t number, const std::string& message,
                                      std::string_view sql, const std::string& source);

}  // namespace tally::db
