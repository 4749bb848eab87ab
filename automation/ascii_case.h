#pragma once
// Letter case of the names the host and the plug-ins compare without regard to it (ProgIDs,
// table names, member names, connection strings): ASCII letters only, other bytes as they are.

#include <string>
#include <string_view>

namespace tally::frame {

std::string Lowered(std::string_view text);
bool SameLetters(std::string_view a, std::string_view b);  // equal but for ASCII letter case

}  // namespace tally::frame
