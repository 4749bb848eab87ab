#include "database/sql_literal.h"

namespace tally::frame {

std::string QuoteLiteral(const std::string& text) {
  std::string quoted;
  quoted.reserve(text.size());
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted;
}

}  // namespace tally::frame
