#include "database/statement_text.h"

namespace tally::db {

namespace {

// The position after the quoted run that starts at i with quote (a doubled quote inside it
// stands for itself).
size_t AfterQuoted(std::string_view sql, size_t i, char quote) {
  for (size_t j = i + 1; j < sql.size(); ++j) {
    if (sql[j] != quote) continue;
    if (j + 1 < sql.size() && sql[j + 1] == quote) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return sql.size();
}

// The position after blanks and comments from i.
size_t AfterBlanks(std::string_view sql, size_t i) {
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (sql.substr(i).starts_with("--")) {
      const size_t end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(i).starts_with("/*")) {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      break;
    }
  }
  return i;
}

}  // namespace

bool HoldsSecondStatement(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      i = AfterQuoted(sql, i, c);
    } else if (c == '[') {
      const size_t end = sql.find(']', i);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(i).starts_with("--") || sql.substr(i).starts_with("/*")) {
      i = AfterBlanks(sql, i);
    } else if (c == ';') {
      if (AfterBlanks(sql, i + 1) < sql.size()) return true;
      ++i;
    } else {
      ++i;
    }
  }
  return false;
}

}  // namespace tally::db
