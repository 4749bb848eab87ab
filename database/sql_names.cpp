#include "database/sql_names.h"

namespace tally::db {

namespace {

constexpr std::string_view kWideOpen = "\xEF\xBC\xBB";   // ［
constexpr std::string_view kWideClose = "\xEF\xBC\xBD";  // ］

}  // namespace

std::string TableRef(Connection& connection, std::string_view table) {
  const SqlDialect& dialect = connection.Dialect();
  if (!dialect.NamesFromCatalogue()) return std::string(table);
  return dialect.Quoted(connection.CatalogTableName(table));
}

std::string ColumnRef(Connection& connection, std::string_view table, std::string_view column) {
  const SqlDialect& dialect = connection.Dialect();
  if (!dialect.NamesFromCatalogue()) return std::string(column);
  return dialect.Quoted(connection.CatalogColumnName(table, column));
}

std::string AliasRef(Connection& connection, std::string_view alias, std::string_view hostText) {
  const SqlDialect& dialect = connection.Dialect();
  if (!dialect.NamesFromCatalogue()) return std::string(hostText);
  return dialect.Quoted(alias);
}

std::string ExpressionRef(Connection& connection, std::string_view table,
                          std::string_view expression) {
  if (!connection.Dialect().NamesFromCatalogue()) return std::string(expression);
  std::string out;
  size_t i = 0;
  while (i < expression.size()) {
    const char c = expression[i];
    if (c == '\'') {
      // A string literal up to its closing quote ('' inside stays part of it).
      size_t end = i + 1;
      while (end < expression.size()) {
        if (expression[end] == '\'') {
          if (end + 1 < expression.size() && expression[end + 1] == '\'') {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      const size_t stop = end < expression.size() ? end + 1 : expression.size();
      out.append(expression.substr(i, stop - i));
      i = stop;
      continue;
    }
    const bool wide = expression.substr(i).starts_with(kWideOpen);
    if (c == '[' || wide) {
      const size_t nameStart = i + (wide ? kWideOpen.size() : 1);
      const size_t ascii = expression.find(']', nameStart);
      const size_t full = expression.find(kWideClose, nameStart);
      const size_t close = std::min(ascii, full);
      if (close != std::string_view::npos) {
        const std::string_view name = expression.substr(nameStart, close - nameStart);
        if (!name.empty() && name.find('[') == std::string_view::npos &&
            name.find(kWideOpen) == std::string_view::npos) {
          out += ColumnRef(connection, table, name);
          i = close + (close == ascii ? 1 : kWideClose.size());
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace tally::db
