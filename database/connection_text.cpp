#include "database/connection_text.h"

#include <algorithm>

#include "automation/ascii_case.h"

namespace tally::db {

namespace {

bool IsPasswordKey(std::string_view key) {
  std::string k;
  for (char c : key) {
    if (c != ' ') k += c;
  }
  return SameLetters(k, "pwd") || SameLetters(k, "password");
}

}  // namespace

std::string MaskedConnectionText(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t equals = text.find('=', i);
    if (equals == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    // The key runs from the last ';' (or ':' of "odbc:") before the '='.
    size_t keyStart = i;
    for (size_t k = i; k < equals; ++k) {
      if (text[k] == ';' || text[k] == ':') keyStart = k + 1;
    }
    const std::string_view key = text.substr(keyStart, equals - keyStart);
    size_t valueEnd = equals + 1;
    if (valueEnd < text.size() && text[valueEnd] == '{') {
      // {...} values may hold ';'; '}}' stands for one '}'.
      ++valueEnd;
      while (valueEnd < text.size()) {
        if (text[valueEnd] == '}') {
          if (valueEnd + 1 < text.size() && text[valueEnd + 1] == '}') {
            valueEnd += 2;
            continue;
          }
          ++valueEnd;
          break;
        }
        ++valueEnd;
      }
    }
    valueEnd = std::min(text.find(';', valueEnd), text.size());
    out.append(text.substr(i, equals + 1 - i));
    if (IsPasswordKey(key)) {
      out += "***";
    } else {
      out.append(text.substr(equals + 1, valueEnd - equals - 1));
    }
    i = valueEnd;
  }
  return out;
}

}  // namespace tally::db
