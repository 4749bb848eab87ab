#pragma once
// Connection texts as they may be shown: passwords never appear in messages or logs.

#include <string>
#include <string_view>

namespace tally::db {

// The text with the value of every PWD= / Password= key (any letter case, braced values
// included) replaced by "***". "sqlite:PATH" comes back unchanged.
std::string MaskedConnectionText(std::string_view text);

}  // namespace tally::db
