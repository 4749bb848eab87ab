#pragma once
// The shape of a statement's text, read without a parser.

#include <string_view>

namespace tally::db {

// Whether a ';' outside literals, quoted names and comments is followed by more than blanks
// and comments: a second statement, which some server drivers would run too.
bool HoldsSecondStatement(std::string_view sql);

}  // namespace tally::db
