#include "database/driver_error.h"

namespace tally::db {

std::string StatementExcerpt(std::string_view sql) {
  constexpr size_t kLimit = 200;
  // Count characters, not bytes: statements carry Chinese names.
  size_t characters = 0;
  size_t i = 0;
  while (i < sql.size() && characters < kLimit) {
    ++i;
    while (i < sql.size() && (static_cast<unsigned char>(sql[i]) & 0xC0) == 0x80) ++i;
    ++characters;
  }
  std::string excerpt(sql.substr(0, i));
  if (i < sql.size()) excerpt += "...";
  return excerpt;
}

void ThrowStatementError(int32_t number, const std::string& message, std::string_view sql,
                         const std::string& source) {
  throw Error(number == 0 ? kUnspecifiedFailure : number,
              message + " (statement: " + StatementExcerpt(sql) + ")", source);
}

}  // namespace tally::db
