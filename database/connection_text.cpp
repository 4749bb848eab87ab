#include "database/connection_text.h"

#include <algorithm>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "database/driver_error.h"

namespace tally::db {

namespace {

bool IsPasswordKey(std::string_view key) {
  std::string k;
  for (char c : key) {
    if (c != ' ') k += c;
  }
  return SameLetters(k, "pwd") || SameLetters(k, "password");
}

constexpr int kLongestWait = 86400;

// The end of the key=value item that starts at i: the next ';' outside a {...} value.
size_t ItemEnd(std::string_view text, size_t i) {
  bool braced = false;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] == '{' && !braced && k > 0 && text[k - 1] == '=') {
      braced = true;
    } else if (text[k] == '}' && braced) {
      if (k + 1 < text.size() && text[k + 1] == '}') {
        ++k;
      } else {
        braced = false;
      }
    } else if (text[k] == ';' && !braced) {
      return k;
    }
  }
  return text.size();
}

std::string TrimmedKey(std::string_view key) {
  size_t b = 0;
  size_t e = key.size();
  while (b < e && key[b] == ' ') ++b;
  while (e > b && key[e - 1] == ' ') --e;
  return std::string(key.substr(b, e - b));
}

int* LimitFor(ConnectionLimits& limits, std::string_view key) {
  if (SameLetters(key, "LoginTimeout")) return &limits.loginSeconds;
  if (SameLetters(key, "StatementTimeout")) return &limits.statementSeconds;
  return nullptr;
}

int Seconds(std::string_view key, std::string_view value) {
  std::string v = TrimmedKey(value);
  bool digits = !v.empty() && v.size() <= 5;
  for (char c : v) digits = digits && c >= '0' && c <= '9';
  const int seconds = digits ? std::stoi(v) : -1;
  if (seconds < 0 || seconds > kLongestWait) {
    throw Error(kUnspecifiedFailure,
                "the connection text's " + std::string(key) +
                    " must be a whole number of seconds from 0 (no limit) to " +
                    std::to_string(kLongestWait) + ", not \"" + v + "\"");
  }
  return seconds;
}

// Takes our keys out of the items of text from start on.
ConnectionLimits TakeLimits(std::string& text, size_t start) {
  ConnectionLimits limits;
  std::string kept = text.substr(0, start);
  size_t i = start;
  while (i < text.size()) {
    const size_t end = ItemEnd(text, i);
    const std::string_view item = std::string_view(text).substr(i, end - i);
    const size_t equals = item.find('=');
    int* limit = equals == std::string_view::npos
                     ? nullptr
                     : LimitFor(limits, TrimmedKey(item.substr(0, equals)));
    if (limit) {
      *limit = Seconds(TrimmedKey(item.substr(0, equals)), item.substr(equals + 1));
    } else {
      kept.append(item);
      if (end < text.size()) kept += ';';
    }
    i = end < text.size() ? end + 1 : end;
  }
  text = std::move(kept);
  return limits;
}

}  // namespace

std::string ServerOfConnectionText(std::string_view text) {
  std::string host;
  std::string port;
  std::string dsn;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = ItemEnd(text, i);
    const std::string_view item = text.substr(i, end - i);
    const size_t equals = item.find('=');
    if (equals != std::string_view::npos) {
      const std::string key = TrimmedKey(item.substr(0, equals));
      const std::string value = TrimmedKey(item.substr(equals + 1));
      if (SameLetters(key, "Server") || SameLetters(key, "Servername") ||
          SameLetters(key, "Host")) {
        host = value;
      } else if (SameLetters(key, "Port")) {
        port = value;
      } else if (SameLetters(key, "DSN")) {
        dsn = value;
      }
    }
    i = end < text.size() ? end + 1 : end;
  }
  if (!host.empty()) return port.empty() ? host : host + ":" + port;
  if (!dsn.empty()) return "DSN " + dsn;
  return "the ODBC data source";
}

ConnectionLimits TakeConnectionLimits(std::string& text) {
  return TakeLimits(text, 0);
}

ConnectionLimits TakeTrailingConnectionLimits(std::string& path) {
  const std::string lowered = Lowered(path);
  size_t start = std::string::npos;
  for (const char* key : {";logintimeout=", ";statementtimeout="}) {
    start = std::min(start, lowered.find(key));
  }
  if (start == std::string::npos) return {};
  std::string tail = path.substr(start + 1);
  const ConnectionLimits limits = TakeLimits(tail, 0);
  if (!tail.empty()) {
    throw Error(kUnspecifiedFailure,
                "after the database path only LoginTimeout= and StatementTimeout= may follow, "
                "not \"" +
                    tail + "\"");
  }
  path.resize(start);
  return limits;
}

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
