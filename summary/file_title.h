#pragma once
// HostTitle becomes part of file names and wildcard patterns in Model and Excel.

#include <cstdint>
#include <optional>
#include <string>

namespace tally::summary {

// What keeps the title from naming files, or nullopt when it can: the empty text for an empty
// title, else the offending part (a path separator, "..", a control character as U+00XX, or
// one of : * ? " < > |). Such titles would reach outside Model and Excel, or widen the
// patterns that find and delete files there.
std::optional<std::string> UnsafeFileTitle(const std::string& title);

// The message box text refusing such a title, in the message table's language.
std::string UnsafeFileTitleMessage(const std::string& title, const std::string& offending,
                                   int16_t language);

}  // namespace tally::summary
