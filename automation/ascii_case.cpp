#include "automation/ascii_case.h"

#include <algorithm>

namespace tally {

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerLetter);
  return lowered;
}

std::string Uppered(std::string_view text) {
  std::string uppered(text);
  std::transform(uppered.begin(), uppered.end(), uppered.begin(), UpperLetter);
  return uppered;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerLetter(x) == LowerLetter(y);
         });
}

}  // namespace tally
