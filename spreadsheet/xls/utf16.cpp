/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, putting U+FFFD in place of
 * malformed input instead of failing. Towards UTF-8, both append functions keep what the output
 * already holds and share one encoder. Towards UTF-16, the returning overload wraps the one that
 * clears and refills the caller's string.
 */
#include "spreadsheet/xls/utf16.h"

namespace tally::sheet::xls {

namespace {

void AppendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

void AppendUtf16(std::string& out, const char16_t* units, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t u = units[i];
    // A high surrogate pairs only with a low one still inside count: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      uint32_t low = units[++i];
      AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendCodePoint(out, 0xFFFD);
    } else {
      AppendCodePoint(out, u);
    }
  }
}

void AppendLatin1(std::string& out, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) AppendCodePoint(out, bytes[i]);
}

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  ToUtf16(s, out);
  return out;
}

void ToUtf16(std::string_view s, std::u16string& out) {
  out.clear();
  // No UTF-8 sequence yields more units than it has bytes, so this is enough for the whole text.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = uint8_t(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6) {
      len = 2;
    } else if ((c >> 4) == 0xE) {
      len = 3;
    } else if ((c >> 3) == 0x1E) {
      len = 4;
    }
    if (len > 1) {
      bool ok = i + len <= s.size();
      uint32_t value = c & (0x7F >> len);
      for (size_t k = 1; ok && k < len; ++k) {
        uint8_t cc = uint8_t(s[i + k]);
        if ((cc & 0xC0) != 0x80) ok = false;
        value = (value << 6) | (cc & 0x3F);
      }
      // Smallest value allowed per length, which rejects overlong forms: C0 80 decodes to 0, below
      // 0x80.
      static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && value >= kMin[len] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        cp = value;
      } else {
        // Only the lead byte is replaced, so the text after it survives: E2 41 becomes U+FFFD and
        // "A".
        len = 1;
      }
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
}

}  // namespace tally::sheet::xls
