/*
 * Builds the pieces of SQL text that the window's statements are put together from, and takes the
 * employee number back out of a list line. The functions keep no state and run no statement.
 */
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
      // Comparing the column with itself holds for every row whose Factory is not NULL, so the top
      // node filters out only those.
      return std::string(" Factory=Factory");
    case 1:
      return " Factory='" + QuoteLiteral(node) + "' ";
    case 2:
      return " Factory='" + QuoteLiteral(parent) + "' AND Dept='" + QuoteLiteral(node) + "' ";
    case 3:
      return " Factory='" + QuoteLiteral(grandparent) + "' AND Dept='" + QuoteLiteral(parent) +
             "' AND Team='" + QuoteLiteral(node) + "' ";
    default:
      // Deeper nodes have no condition; nullopt lets the caller tell this from an empty text.
      return std::nullopt;
  }
}

std::optional<std::string> DateDelimiterFor(const std::string& connectionString) {
  const std::string cs = Lowered(connectionString);
  if (Contains(cs, "provider=microsoft.jet.oledb.4.0;")) return std::string("#");
  if (Contains(cs, "provider=sqloledb.1;")) return std::string("'");
  // Our own drivers: without a delimiter date literals would stand bare and match nothing.
  if (Contains(cs, "provider=sqlite")) return std::string("'");
  if (Contains(cs, "provider=msdasql")) {
    // The ODBC bridge's name does not tell which database lies behind it, so the driver or file
    // name decides: Access takes # around dates, the others an apostrophe.
    const bool access = Contains(cs, "access driver") || Contains(cs, "mdbtools") ||
                        Contains(cs, ".mdb") || Contains(cs, ".accdb");
    return std::string(access ? "#" : "'");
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
