#include "database/sql_literal.h"

#include "database/connection.h"

namespace tally::db {

std::string QuoteLiteral(const std::string& text) {
  std::string quoted;
  quoted.reserve(text.size());
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted;
}

std::string QuoteLikeText(const std::string& text, const Connection* connection) {
  if (!connection || !connection->Dialect().LikeEscapesBackslash()) return QuoteLiteral(text);
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    escaped += c;
    if (c == '\\') escaped += c;
  }
  return QuoteLiteral(escaped);
}

}  // namespace tally::db
