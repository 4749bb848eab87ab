#pragma once
// Connection texts as they may be shown: passwords never appear in messages or logs.

#include <string>
#include <string_view>

namespace tally::db {

// The text with the value of every PWD= / Password= key (any letter case, braced values
// included) replaced by "***". "sqlite:PATH" comes back unchanged.
std::string MaskedConnectionText(std::string_view text);

// The server an ODBC connection text names, for messages: "HOST:PORT" from Server= (or
// Servername=, Host=) and Port=, else "DSN NAME", else "the ODBC data source".
std::string ServerOfConnectionText(std::string_view text);

// How long a connection waits for its database, in seconds; 0 waits without limit. The
// defaults leave a large export room and still end a wait on a server that stopped answering.
struct ConnectionLimits {
  int loginSeconds = 15;
  int statementSeconds = 300;
};

// The keys LoginTimeout= and StatementTimeout= (any letter case) taken out of an ODBC
// connection text, which the driver then gets without them. A value that is not a whole
// number from 0 to 86400 throws Error naming the key.
ConnectionLimits TakeConnectionLimits(std::string& text);

// The same for "PATH;StatementTimeout=N": the keys may only follow the path, after its
// first ';' that starts one of them.
ConnectionLimits TakeTrailingConnectionLimits(std::string& path);

}  // namespace tally::db
