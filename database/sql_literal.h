#pragma once
// Outside text inside the SQL the plug-ins build: one quoting for the window, both generators
// and the launcher's template check.

#include <string>

namespace tally::frame {

// Text with every apostrophe doubled, for a quoted SQL literal.
std::string QuoteLiteral(const std::string& text);

}  // namespace tally::frame
