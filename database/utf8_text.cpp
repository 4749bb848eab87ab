#include "database/utf8_text.h"

namespace tally::db {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at i, or of the longest start of one (at least 1)
// with ok false when it is ill-formed there.
size_t SequenceAt(std::string_view text, size_t i, bool& ok) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  ok = true;
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    ok = false;
    return 1;
  }
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) {
      ok = false;
      return k;
    }
    const unsigned char b = byte(i + k);
    const unsigned char min = k == 1 ? low : 0x80;
    const unsigned char max = k == 1 ? high : 0xBF;
    if (b < min || b > max) {
      ok = false;
      return k;
    }
  }
  return length;
}

}  // namespace

bool IsWellFormedUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    bool ok = true;
    i += SequenceAt(text, i, ok);
    if (!ok) return false;
  }
  return true;
}

void RepairUtf8(std::string& text) {
  if (IsWellFormedUtf8(text)) return;
  std::string repaired;
  repaired.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    bool ok = true;
    const size_t length = SequenceAt(text, i, ok);
    if (ok) {
      repaired.append(text, i, length);
    } else {
      repaired += kReplacement;
    }
    i += length;
  }
  text = std::move(repaired);
}

}  // namespace tally::db
