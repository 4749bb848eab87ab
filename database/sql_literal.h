#pragma once
// Outside text inside the SQL the plug-ins build: one quoting for the window, both generators
// and the launcher's template check.

#include <string>

namespace tally::db {

// Text with every apostrophe doubled, for a quoted SQL literal. That is the whole quoting on
// every database we connect to: the server sessions read a backslash as a plain character
// (PostgreSQL standard_conforming_strings, MariaDB NO_BACKSLASH_ESCAPES; see OdbcConnection).
std::string QuoteLiteral(const std::string& text);

}  // namespace tally::db
