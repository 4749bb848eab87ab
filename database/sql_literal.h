#pragma once
// Outside text inside the SQL the plug-ins build: one quoting for the window, both generators
// and the launcher's template check.

#include <string>

namespace tally::db {

// Text with every apostrophe doubled, for a quoted SQL literal. That is the whole quoting on
// every database we connect to: the server sessions read a backslash as a plain character
// (PostgreSQL standard_conforming_strings, MariaDB NO_BACKSLASH_ESCAPES; see OdbcConnection).
std::string QuoteLiteral(const std::string& text);

class Connection;

// Text for a LIKE pattern in a quoted literal, found as typed but for its % and _ wildcards.
// The servers' LIKE takes a backslash as its escape character, so there each one is doubled
// first; the host's databases (and no connection) get QuoteLiteral alone.
std::string QuoteLikeText(const std::string& text, const Connection* connection);

}  // namespace tally::db
