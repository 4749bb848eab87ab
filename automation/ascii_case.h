#pragma once
// Letter case of the names the host, the plug-ins and the file formats compare without regard
// to it (ProgIDs, table, column and member names, sheet and function names, connection
// strings): ASCII letters only, every other byte as it is.

#include <string>
#include <string_view>

namespace tally {

constexpr char LowerLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Lowered(std::string_view text);
std::string Uppered(std::string_view text);
bool SameLetters(std::string_view a, std::string_view b);  // equal but for ASCII letter case

}  // namespace tally
