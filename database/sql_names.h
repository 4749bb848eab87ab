#pragma once
// Names inside the statements the plug-ins build, written for the connection's dialect. Where
// the dialect keeps the host's texts every function gives its input unchanged, so those
// statements stay exactly as the host writes them.

#include <string>
#include <string_view>

#include "database/connection.h"

namespace tally::db {

// A table: on a server quoted, spelt as the server's catalogue stores it (found without
// regard to case; the name as given when the catalogue does not know it).
std::string TableRef(Connection& connection, std::string_view table);

// A column of table, the same way.
std::string ColumnRef(Connection& connection, std::string_view table, std::string_view column);

// A select-list alias. hostText is the alias as the host's texts write it ("C" or "[AS]");
// a server gets the plain alias quoted, so that letters such as AS, BY or IN stay names.
std::string AliasRef(Connection& connection, std::string_view alias, std::string_view hostText);

// A template expression: on a server every bracketed name ([x] or ［x］) becomes the
// server's quoted column of table; brackets inside string literals are left alone.
std::string ExpressionRef(Connection& connection, std::string_view table,
                          std::string_view expression);

}  // namespace tally::db
