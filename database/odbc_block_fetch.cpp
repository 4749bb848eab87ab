#include "database/odbc_block_fetch.h"

#include <cstring>

#include "database/driver_error.h"
#include "database/utf8_text.h"

namespace tally::db {

namespace {

// Longer text goes value by value, in chunks.
constexpr SQLULEN kLongestBoundText = 1024;

enum class Kind { Integer, Double, Exact, Date, Text };

struct Binding {
  Kind kind = Kind::Text;
  SQLSMALLINT cType = SQL_C_CHAR;
  SQLLEN width = 0;  // bytes per row
  std::vector<char> data;
  std::vector<SQLLEN> indicators;
};

std::optional<Binding> BindingFor(const OdbcColumn& column, SQLULEN rowsPerBlock) {
  Binding b;
  switch (column.type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      b.kind = Kind::Integer;
      b.cType = SQL_C_SBIGINT;
      b.width = sizeof(SQLBIGINT);
      break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      b.kind = Kind::Exact;
      b.cType = SQL_C_DOUBLE;
      b.width = sizeof(double);
      break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      b.kind = Kind::Double;
      b.cType = SQL_C_DOUBLE;
      b.width = sizeof(double);
      break;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIME:
    case SQL_TIME:
      b.kind = Kind::Date;
      b.width = 64;
      break;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      if (column.size == 0 || column.size > kLongestBoundText) return std::nullopt;
      // Up to four UTF-8 bytes a character, and the terminator.
      b.width = static_cast<SQLLEN>(column.size * 4 + 1);
      break;
    default:
      return std::nullopt;
  }
  b.data.resize(static_cast<size_t>(b.width) * rowsPerBlock);
  b.indicators.resize(rowsPerBlock);
  return b;
}

Variant ValueAt(const Binding& b, const OdbcColumn& column, size_t row) {
  const SQLLEN indicator = b.indicators[row];
  if (indicator == SQL_NULL_DATA) return Variant(Null{});
  const char* at = b.data.data() + row * static_cast<size_t>(b.width);
  switch (b.kind) {
    case Kind::Integer: {
      SQLBIGINT v = 0;
      std::memcpy(&v, at, sizeof v);
      if (column.type == SQL_BIT) return Variant(v != 0);
      return FromInteger(v);
    }
    case Kind::Double:
    case Kind::Exact: {
      double v = 0;
      std::memcpy(&v, at, sizeof v);
      return b.kind == Kind::Exact ? FromExactNumber(v, column.scale) : Variant(v);
    }
    case Kind::Date:
      return FromDateText(std::string_view(at, static_cast<size_t>(indicator)), column.type);
    case Kind::Text:
      break;
  }
  std::string text(at, static_cast<size_t>(indicator));
  RepairUtf8(text);
  return Variant(std::move(text));
}

void Unbind(const OdbcHandle& statement) {
  SQLFreeStmt(statement.Get(), SQL_UNBIND);
  SQLSetStmtAttr(statement.Get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
  SQLSetStmtAttr(statement.Get(), SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
}

}  // namespace

std::optional<Recordset> FetchInBlocks(const OdbcHandle& statement,
                                       const std::vector<OdbcColumn>& columns, std::string_view sql,
                                       size_t blockRows, bool& rerun) {
  rerun = false;
  const SQLULEN rowsPerBlock = blockRows;
  std::vector<Binding> bindings;
  for (const OdbcColumn& column : columns) {
    auto binding = BindingFor(column, rowsPerBlock);
    if (!binding) return std::nullopt;
    bindings.push_back(std::move(*binding));
  }
  SQLULEN fetched = 0;
  SQLHSTMT h = statement.Get();
  bool bound = Succeeded(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE,
                                        reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) &&
               Succeeded(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE,
                                        reinterpret_cast<SQLPOINTER>(rowsPerBlock), 0)) &&
               Succeeded(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
  for (size_t c = 0; bound && c < bindings.size(); ++c) {
    Binding& b = bindings[c];
    bound = Succeeded(SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 1), b.cType, b.data.data(),
                                 b.width, b.indicators.data()));
  }
  SQLULEN arraySize = 0;
  if (bound) {
    // A driver may lower the array size it was given; one row a block is no gain.
    bound = Succeeded(SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &arraySize, 0, nullptr)) &&
            arraySize == rowsPerBlock;
  }
  if (!bound) {
    Unbind(statement);
    return std::nullopt;
  }

  Recordset rows(NamesOf(columns));
  for (;;) {
    const SQLRETURN rc = SQLFetch(h);
    if (rc == SQL_NO_DATA) break;
    if (!Succeeded(rc)) {
      const OdbcDiagnostics d = ReadDiagnostics(statement);
      Unbind(statement);
      ThrowStatementError(d.native, d.message, sql, "ODBC");
    }
    for (size_t r = 0; r < fetched; ++r) {
      const std::span<Variant> row = rows.AddRow();
      for (size_t c = 0; c < columns.size(); ++c) {
        const Binding& b = bindings[c];
        // Text longer than its column said (psqlODBC gives 255 for varchar without a
        // length) would be cut: the rows are read again, value by value.
        const bool variable = b.kind == Kind::Text || b.kind == Kind::Date;
        if (variable && b.indicators[r] != SQL_NULL_DATA &&
            (b.indicators[r] == SQL_NO_TOTAL || b.indicators[r] >= b.width)) {
          Unbind(statement);
          SQLFreeStmt(h, SQL_CLOSE);
          rerun = true;
          return std::nullopt;
        }
        row[c] = ValueAt(b, columns[c], r);
      }
    }
    if (fetched < rowsPerBlock) break;
  }
  Unbind(statement);
  return rows;
}

}  // namespace tally::db
