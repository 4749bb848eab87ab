#include "database/statement_text.h"

namespace tally::db {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsIdentifierStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || u >= 0x80;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Walks one text by one dialect's rules. Each scanning step returns the position after the
// token it read, or npos when the token is left open.
class Lexer {
 public:
  // PostgreSQL and MariaDB have rules of their own; every other database reads the host's.
  Lexer(std::string_view sql, DialectKind dialect)
      : sql_(sql),
        dialect_(dialect == DialectKind::PostgreSql || dialect == DialectKind::MariaDb
                     ? dialect
                     : DialectKind::Host) {}

  std::optional<std::string> Check() {
    size_t i = 0;
    bool ended = false;  // a ';' was read
    while (i < sql_.size()) {
      const size_t comment = AfterComment(i);
      if (comment == kOpen) return std::string("a comment is not closed");
      if (comment == kRefused) {
        return std::string("executable comments (/*! */) are not taken");
      }
      if (comment != i) {
        i = comment;
        continue;
      }
      const char c = sql_[i];
      if (IsBlank(c)) {
        ++i;
        continue;
      }
      if (ended) return std::string("the text holds a second statement after ';'");
      if (c == ';') {
        ended = true;
        ++i;
        continue;
      }
      const size_t next = AfterToken(i);
      if (next == kOpen) return std::string("a quoted literal or name is not closed");
      i = next;
    }
    return std::nullopt;
  }

 private:
  static constexpr size_t kOpen = std::string_view::npos;
  static constexpr size_t kRefused = kOpen - 1;

  bool At(size_t i, std::string_view s) const { return sql_.substr(i).starts_with(s); }

  // The position after a comment starting at i; i itself when none starts there.
  size_t AfterComment(size_t i) const {
    if (At(i, "--") && DashesStartComment(i)) return AfterLine(i);
    if (dialect_ == DialectKind::MariaDb && sql_[i] == '#') return AfterLine(i);
    if (!At(i, "/*")) return i;
    if (dialect_ == DialectKind::MariaDb && (At(i, "/*!") || At(i, "/*M!"))) return kRefused;
    // PostgreSQL nests block comments; the others end at the first "*/".
    const bool nests = dialect_ == DialectKind::PostgreSql;
    int depth = 1;
    size_t j = i + 2;
    while (j < sql_.size()) {
      if (At(j, "*/")) {
        j += 2;
        if (--depth == 0) return j;
      } else if (nests && At(j, "/*")) {
        j += 2;
        ++depth;
      } else {
        ++j;
      }
    }
    return kOpen;
  }

  // MariaDB reads "--" as a comment only before a blank or a control character (1--1 is 2).
  bool DashesStartComment(size_t i) const {
    if (dialect_ != DialectKind::MariaDb) return true;
    if (i + 2 >= sql_.size()) return true;
    const auto next = static_cast<unsigned char>(sql_[i + 2]);
    return next <= 0x20;
  }

  size_t AfterLine(size_t i) const {
    // PostgreSQL ends a line comment at \n or \r, MariaDB and SQLite at \n.
    const std::string_view ends = dialect_ == DialectKind::PostgreSql ? "\n\r" : "\n";
    const size_t end = sql_.find_first_of(ends, i);
    return end == std::string_view::npos ? sql_.size() : end + 1;
  }

  // The position after the token at i: a literal, a quoted name, a word or one character.
  size_t AfterToken(size_t i) const {
    const char c = sql_[i];
    switch (dialect_) {
      case DialectKind::PostgreSql:
        return AfterPostgresToken(i);
      case DialectKind::MariaDb:
        if (c == '\'' || c == '"' || c == '`') return AfterQuoted(i, c, false);
        break;
      case DialectKind::Host:
        if (c == '\'' || c == '"' || c == '`') return AfterQuoted(i, c, false);
        if (c == '[') {
          const size_t end = sql_.find(']', i);
          return end == std::string_view::npos ? kOpen : end + 1;
        }
        break;
      default:
        break;
    }
    if (IsIdentifierStart(c)) return AfterWord(i);
    return i + 1;
  }

  size_t AfterPostgresToken(size_t i) const {
    const char c = sql_[i];
    if (c == '\'' || c == '"') return AfterQuoted(i, c, false);
    if (c == '$') {
      const size_t tagEnd = DollarTagEnd(i);
      if (tagEnd == kOpen) return i + 1;  // a parameter ($1) or a lone '$'
      const std::string_view tag = sql_.substr(i, tagEnd - i);
      const size_t close = sql_.find(tag, tagEnd);
      return close == std::string_view::npos ? kOpen : close + tag.size();
    }
    if (IsDigit(c)) {
      // A number ends before letters: 1E'..' is the number 1 and an escape string.
      size_t j = i;
      while (j < sql_.size() && (IsDigit(sql_[j]) || sql_[j] == '.')) ++j;
      return j;
    }
    if (!IsIdentifierStart(c)) return i + 1;
    const size_t end = AfterWord(i);
    const std::string_view word = sql_.substr(i, end - i);
    if (end < sql_.size()) {
      const char next = sql_[end];
      // E'..' holds backslash escapes; U&'..', U&"..", N'..', B'..', X'..' do not.
      if ((word == "E" || word == "e") && next == '\'') return AfterQuoted(end, '\'', true);
      if ((word == "U" || word == "u") && next == '&' && end + 1 < sql_.size() &&
          (sql_[end + 1] == '\'' || sql_[end + 1] == '"')) {
        return AfterQuoted(end + 1, sql_[end + 1], false);
      }
    }
    return end;
  }

  // Words: identifiers and keywords. PostgreSQL names may hold '$' after the first letter,
  // so a$b$ is one name, not a dollar quote.
  size_t AfterWord(size_t i) const {
    size_t j = i + 1;
    while (j < sql_.size() && (IsIdentifierStart(sql_[j]) || IsDigit(sql_[j]) ||
                               (sql_[j] == '$' && dialect_ != DialectKind::Host))) {
      ++j;
    }
    return j;
  }

  // The end of the dollar-quote delimiter $tag$ starting at i, or npos when none starts
  // there. A tag is a name without '$' and not starting with a digit; it may be empty.
  size_t DollarTagEnd(size_t i) const {
    size_t j = i + 1;
    if (j < sql_.size() && IsIdentifierStart(sql_[j])) {
      ++j;
      while (j < sql_.size() && (IsIdentifierStart(sql_[j]) || IsDigit(sql_[j]))) ++j;
    }
    if (j < sql_.size() && sql_[j] == '$') return j + 1;
    return kOpen;
  }

  // The position after the quoted run that starts at i: a doubled quote stands for itself,
  // and with backslashes a backslash takes the next character with it.
  size_t AfterQuoted(size_t i, char quote, bool backslashes) const {
    for (size_t j = i + 1; j < sql_.size(); ++j) {
      if (backslashes && sql_[j] == '\\') {
        ++j;
        continue;
      }
      if (sql_[j] != quote) continue;
      if (j + 1 < sql_.size() && sql_[j + 1] == quote) {
        ++j;
        continue;
      }
      return j + 1;
    }
    return kOpen;
  }

  std::string_view sql_;
  DialectKind dialect_;
};

}  // namespace

std::optional<std::string> NotOneStatement(std::string_view sql, DialectKind dialect) {
  return Lexer(sql, dialect).Check();
}

bool HoldsSecondStatement(std::string_view sql) {
  return NotOneStatement(sql, DialectKind::Host).has_value();
}

}  // namespace tally::db
