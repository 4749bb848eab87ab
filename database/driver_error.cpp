/*
 * Builds statement errors with a shortened copy of the SQL and sorts errors by their source:
 * driver or not, lock wait or not.
 */
#include "database/driver_error.h"

#include "automation/ascii_case.h"

namespace tally::db {

std::string StatementExcerpt(std::string_view sql) {
  constexpr size_t kLimit = 200;
  // Count characters, not bytes: statements carry Chinese names.
  size_t characters = 0;
  size_t i = 0;
  // Each round takes one lead byte and the continuation bytes (10xxxxxx) after it, so 200
  // three-byte characters keep 600 bytes.
  while (i < sql.size() && characters < kLimit) {
    ++i;
    while (i < sql.size() && (static_cast<unsigned char>(sql[i]) & 0xC0) == 0x80) ++i;
    ++characters;
  }
  std::string excerpt(sql.substr(0, i));
  if (i < sql.size()) excerpt += "...";
  return excerpt;
}

bool IsDriverError(const Error& error) {
  return error.Source() == "SQLite" || error.Source() == "ODBC";
}

bool IsLockTimeout(const Error& error) {
  if (error.Source() == "SQLite") {
    // Extended SQLite codes keep the primary code in the low byte: 261 & 0xFF is 5, busy.
    const int32_t primary = error.Number() & 0xFF;
    return primary == 5 || primary == 6;  // SQLITE_BUSY, SQLITE_LOCKED
  }
  if (error.Source() != "ODBC") return false;
  // The marks are in lower case, so the description is lowered before the search.
  const std::string text = Lowered(error.Description());
  // Timeout, lock-not-available and deadlock states, and the drivers' own words.
  for (const char* mark : {"[hyt00]", "[hyt01]", "[55p03]", "[40p01]", "database is locked",
                           "lock wait timeout", "lock timeout"}) {
    if (text.find(mark) != std::string::npos) return true;
  }
  return false;
}

void ThrowStatementError(int32_t number, const std::string& message, std::string_view sql,
                         const std::string& source) {
  throw Error(number == 0 ? kUnspecifiedFailure : number,
              message + " (statement: " + StatementExcerpt(sql) + ")", source);
}

}  // namespace tally::db
