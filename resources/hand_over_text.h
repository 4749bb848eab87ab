#pragma once
// The message shown when a finished report was saved but the viewer could not show it.

#include <cstdint>
#include <string>

namespace tally::res {

// "報表已儲存：PATH" and a second line naming why the viewer did not show it: it could not be
// started, or it started but could not show the file (started).
std::string ViewerFailureText(int16_t language, const std::string& path, const std::string& program,
                              bool started);

}  // namespace tally::res
