#include "samples/server_copy.h"

#include <algorithm>
#include <vector>

#include "automation/ascii_case.h"
#include "automation/calendar.h"
#include "automation/error.h"
#include "database/sql_names.h"

namespace tally::samples {

namespace {

constexpr int32_t kTableExists = 3010;
// Rows per INSERT: few round trips, and well inside every driver's parameter limit.
constexpr size_t kParametersPerStatement = 4000;

struct ColumnDefinition {
  std::string name;
  std::string type;  // as SQLite declares it, upper case
  bool notNull = false;
  int primaryKeyPosition = 0;
};

struct TableDefinition {
  std::string name;
  std::vector<ColumnDefinition> columns;
  std::vector<std::vector<std::string>> indexes;  // columns of each index of our own
};

std::vector<TableDefinition> ReadTables(db::Connection& sqlite) {
  std::vector<TableDefinition> tables;
  db::Recordset names = sqlite.Execute(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "ORDER BY rowid");
  for (; !names.AtEnd(); names.MoveNext()) {
    TableDefinition table;
    table.name = names.Fields().Item(0).Value().ToText();
    db::Recordset info = sqlite.Execute(
        "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)", {Variant(table.name)});
    for (; !info.AtEnd(); info.MoveNext()) {
      table.columns.push_back(
          {info.Fields().Item(0).Value().ToText(), Uppered(info.Fields().Item(1).Value().ToText()),
           info.Fields().Item(2).Value().ToInt32() != 0, info.Fields().Item(3).Value().ToInt32()});
    }
    db::Recordset indexes =
        sqlite.Execute("SELECT name FROM pragma_index_list(?) WHERE origin = 'c' ORDER BY name",
                       {Variant(table.name)});
    for (; !indexes.AtEnd(); indexes.MoveNext()) {
      db::Recordset columns = sqlite.Execute("SELECT name FROM pragma_index_info(?) ORDER BY seqno",
                                             {indexes.Fields().Item(0).Value()});
      std::vector<std::string> names;
      for (; !columns.AtEnd(); columns.MoveNext()) {
        names.push_back(columns.Fields().Item(0).Value().ToText());
      }
      table.indexes.push_back(std::move(names));
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

// The server's own types: REAL is single precision on PostgreSQL, so it becomes DOUBLE
// PRECISION; text keeps its declared length (characters on both servers).
std::string ServerType(const std::string& sqliteType, const db::SqlDialect& dialect) {
  if (sqliteType == "REAL" || sqliteType == "DOUBLE" || sqliteType == "FLOAT") {
    return dialect.DoubleType();
  }
  if (sqliteType.starts_with("VARCHAR") || sqliteType == "DATE" || sqliteType == "INTEGER") {
    return sqliteType;
  }
  if (sqliteType.starts_with("INT")) return "INTEGER";
  return "VARCHAR(255)";
}

std::string CreateStatement(const TableDefinition& table, const db::SqlDialect& dialect) {
  std::string sql = "CREATE TABLE " + table.name + " (";
  std::vector<const ColumnDefinition*> key;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnDefinition& c = table.columns[i];
    if (i > 0) sql += ", ";
    sql += c.name + " " + ServerType(c.type, dialect);
    if (c.notNull || c.primaryKeyPosition > 0) sql += " NOT NULL";
    if (c.primaryKeyPosition > 0) key.push_back(&c);
  }
  std::sort(key.begin(), key.end(), [](const ColumnDefinition* a, const ColumnDefinition* b) {
    return a->primaryKeyPosition < b->primaryKeyPosition;
  });
  if (!key.empty()) {
    sql += ", PRIMARY KEY (";
    for (size_t i = 0; i < key.size(); ++i) sql += (i > 0 ? ", " : "") + key[i]->name;
    sql += ")";
  }
  sql += ")";
  sql += dialect.TableOptions();
  return sql;
}

// SQLite keeps dates as 'YYYY-MM-DD' text: a DATE column gets them as dates.
Variant ServerValue(const Variant& value, const ColumnDefinition& column) {
  if (column.type == "DATE" && value.IsText()) {
    if (auto date = ParseDate(value.Text())) return Variant(*date);
  }
  return value;
}

int64_t CopyRows(db::Connection& sqlite, db::Connection& server, const TableDefinition& table) {
  std::string columnList;
  std::string rowMarks = "(";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    columnList += (i > 0 ? ", " : "") + table.columns[i].name;
    rowMarks += i > 0 ? ",?" : "?";
  }
  rowMarks += ")";
  const size_t rowsPerStatement =
      std::max<size_t>(1, kParametersPerStatement / std::max<size_t>(1, table.columns.size()));

  db::Recordset rows = sqlite.Execute("SELECT " + columnList + " FROM " + table.name);
  const std::string head = "INSERT INTO " + table.name + " (" + columnList + ") VALUES ";
  std::vector<Variant> params;
  size_t pending = 0;
  auto flush = [&] {
    if (pending == 0) return;
    std::string sql = head;
    for (size_t r = 0; r < pending; ++r) sql += (r > 0 ? "," : "") + rowMarks;
    server.Execute(sql, params);
    params.clear();
    pending = 0;
  };
  int64_t copied = 0;
  for (; !rows.AtEnd(); rows.MoveNext()) {
    for (size_t c = 0; c < table.columns.size(); ++c) {
      params.push_back(ServerValue(rows.Fields().Item(c).Value(), table.columns[c]));
    }
    ++copied;
    if (++pending == rowsPerStatement) flush();
  }
  flush();
  return copied;
}

// A refused CREATE says what to grant, naming the user and database as the server does.
Error WithRightsAdvice(const Error& error, db::Connection& server) {
  const db::SqlDialect& dialect = server.Dialect();
  std::string user = "the connection's user", database = "this database";
  auto advice = [&] { return dialect.CreateRightsAdvice(error.Description(), user, database); };
  if (advice().empty()) return error;
  try {
    db::Recordset who = server.Execute(dialect.SessionIdentityStatement());
    user = who.At(0, 0).ToText();
    database = who.At(0, 1).ToText();
  } catch (const Error&) {
    // The advice stands without the names.
  }
  return Error(error.Number(), advice() + " (server: " + error.Description() + ")", error.Source());
}

}  // namespace

ServerCopyCounts CopySampleToServer(const std::filesystem::path& sqliteFile, db::Connection& server,
                                    const std::function<void(const std::string&)>& progress) {
  const db::SqlDialect& dialect = server.Dialect();
  if (!dialect.TakesTheSampleCopy()) {
    throw Error(errc::kInvalidArgument,
                "the sample goes onto PostgreSQL or MariaDB servers; this connection's driver "
                "names neither");
  }
  auto sqlite = db::OpenConnection("sqlite:" + sqliteFile.string(), true);
  const std::vector<TableDefinition> tables = ReadTables(*sqlite);
  for (const TableDefinition& table : tables) {
    // The catalogue gives the stored spelling only for tables that exist.
    const std::string stored = server.CatalogTableName(table.name);
    bool exists = false;
    try {
      server.Execute("SELECT 1 FROM " + server.Dialect().Quoted(stored) + " WHERE 1=0");
      exists = true;
    } catch (const Error&) {
    }
    if (exists) {
      throw Error(kTableExists, "the database already holds the table " + stored +
                                    ": the sample goes into an empty database only");
    }
  }
  ServerCopyCounts counts;
  // All or nothing: a failure drops the tables made so far (MariaDB commits every CREATE
  // at once, so a transaction would not take them back).
  std::vector<std::string> created;
  try {
    for (const TableDefinition& table : tables) {
      if (progress) progress(table.name);
      server.Execute(CreateStatement(table, dialect));
      created.push_back(table.name);
      for (size_t i = 0; i < table.indexes.size(); ++i) {
        std::string columns;
        for (const std::string& c : table.indexes[i]) columns += (columns.empty() ? "" : ", ") + c;
        server.Execute("CREATE INDEX " + table.name + "_" + std::to_string(i + 1) + " ON " +
                       table.name + " (" + columns + ")");
      }
      counts.rows += CopyRows(*sqlite, server, table);
      ++counts.tables;
    }
  } catch (const Error& error) {
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      try {
        server.Execute("DROP TABLE " + *it);
      } catch (const Error&) {
        // The first failure is the one to report; a table left behind is named by the next
        // attempt's "already holds the table".
      }
    }
    throw WithRightsAdvice(error, server);
  }
  return counts;
}

}  // namespace tally::samples
