#include "frame/tallysheet_window.h"

#include "automation/ascii_case.h"
#include "automation/variant.h"
#include "database/sql_literal.h"
#include "database/sql_names.h"

namespace tally::frame {

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

std::optional<std::string> NodeConditionFor(int32_t depth, const std::string& node,
                                            const std::string& parent,
                                            const std::string& grandparent) {
  switch (depth) {
    case 0:
      return std::string(" Factory=Factory");
    case 1:
      return " Factory='" + db::QuoteLiteral(node) + "' ";
    case 2:
      return " Factory='" + db::QuoteLiteral(parent) + "' AND Dept='" + db::QuoteLiteral(node) +
             "' ";
    case 3:
      return " Factory='" + db::QuoteLiteral(grandparent) + "' AND Dept='" +
             db::QuoteLiteral(parent) + "' AND Team='" + db::QuoteLiteral(node) + "' ";
    default:
      return std::nullopt;
  }
}

std::optional<std::string> DateDelimiterFor(const std::string& connectionString,
                                            const db::SqlDialect& dialect) {
  const std::string cs = Lowered(connectionString);
  if (Contains(cs, "provider=microsoft.jet.oledb.4.0;")) return std::string("#");
  if (Contains(cs, "provider=sqloledb.1;")) return std::string("'");
  // Our own drivers: the database behind them knows how its date literals are written.
  if (Contains(cs, "provider=sqlite") || Contains(cs, "provider=msdasql")) {
    return dialect.DateDelimiter();
  }
  return std::nullopt;
}

std::string PersonTableRef(const PluginContext& context) {
  if (!context.Connection) return context.PersonTable;
  return db::TableRef(*context.Connection, context.PersonTable);
}

std::string EmployeeNumberOf(const std::string& item) {
  const auto blanks = item.find("     ");
  // Five blanks in a row separate the number from the rest, so "A001     Lee" gives "A001" and a
  // line without such a gap gives an empty string.
  if (blanks == std::string::npos) return {};
  return Trim(item.substr(0, blanks + 5));
}

}  // namespace tally::frame
