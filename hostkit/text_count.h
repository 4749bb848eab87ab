#pragma once
// Counting a pattern in a text: Sharekit.ClassModule's GetTimerInStr, which the selection
// window uses to tell a tree node's depth from the dots in its key.

#include <cstdint>
#include <string_view>

namespace tally::hostkit {

// Occurrences that do not overlap, counted from the left; 0 for an empty pattern.
int32_t CountOccurrences(std::string_view text, std::string_view pattern);

}  // namespace tally::hostkit
