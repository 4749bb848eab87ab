#pragma once
// What the search boxes refuse before a statement is built: a character the database cannot
// take inside a text literal (NUL ends the statement text there).

#include <cstdint>
#include <optional>
#include <string>

namespace tally::frame {

// The message box text when number or name holds such a character, in the language given;
// nullopt when both can be searched for.
std::optional<std::string> UnusableSearchInput(const std::string& number, const std::string& name,
                                               int16_t language);

}  // namespace tally::frame
