#pragma once
// The shape of a statement's text, read by each database's own lexical rules.

#include <optional>
#include <string>
#include <string_view>

#include "database/sql_dialect.h"

namespace tally::db {

// Why the text is not exactly one statement as the database would read it, or nullopt when
// it is. The rules are those of the session our connections open: PostgreSQL with standard
// strings ('..', E'..' with backslash escapes, $tag$..$tag$, nested /* */ comments), MariaDB
// with NO_BACKSLASH_ESCAPES and ANSI_QUOTES ('--' a comment only before a blank, '#'
// comments, executable /*! */ comments refused), the host's databases ('..', "..", `..`,
// [..]). A ';' outside literals, quoted names and comments that more than blanks and comments
// follow is a second statement; a literal, name or comment left open is refused too, since
// the database would read the rest differently from us.
std::optional<std::string> NotOneStatement(std::string_view sql, DialectKind dialect);

// NotOneStatement for the host's databases, as a yes or no.
bool HoldsSecondStatement(std::string_view sql);

}  // namespace tally::db
