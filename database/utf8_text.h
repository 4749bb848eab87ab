#pragma once
// Text from the database as well-formed UTF-8.

#include <string>
#include <string_view>

namespace tally::db {

// Whether text is well-formed UTF-8: shortest forms only, no encoded surrogates, nothing
// past U+10FFFF.
bool IsWellFormedUtf8(std::string_view text);

// text with each ill-formed sequence replaced by U+FFFD, one per maximal ill-formed part as
// the Unicode standard recommends; well-formed text is left untouched.
void RepairUtf8(std::string& text);

}  // namespace tally::db
