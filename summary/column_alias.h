#pragma once
// Names of the computed columns of the summary query.

#include <cstdint>
#include <string>

namespace tally::summary {

// The column's spreadsheet letters: 1 -> "A", 27 -> "AA", 52 -> "AZ", 256 -> "IV"; any
// number outside 1 to 256 gives "IV".
std::string ColumnAlias(int32_t column);

// The alias as it stands in the select list, quoted so that letters such as AS, BY, IF, IN
// or IS are read as a name and not as a keyword.
std::string QuotedColumnAlias(int32_t column);

}  // namespace tally::summary
