/*
 * Appends escaped text, numbers and cell references to a string the caller owns, and turns escapes
 * back into characters on reading. Each appender only adds at the end, so calls can follow one
 * another to build a row. AppendEscaped and UnescapeControl are a pair: a change to the escape
 * form in one needs the same change in the other.
 */
#include "spreadsheet/xlsx/xml_out.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tally::sheet::xlsx {

void AppendEscaped(std::string& out, std::string_view text) {
  // Start of the run not yet copied. Ordinary characters only lengthen the run; flush copies it up
  // to i and steps over the character being replaced.
  size_t plain = 0;
  auto flush = [&](size_t i) {
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"' && c != '_') continue;
    switch (c) {
      case '&':
        flush(i);
        out += "&amp;";
        break;
      case '<':
        flush(i);
        out += "&lt;";
        break;
      case '>':
        flush(i);
        out += "&gt;";
        break;
      case '"':
        flush(i);
        out += "&quot;";
        break;
      case '_':
        // A literal "_x0041_" would read back as "A": escape its underscore.
        if (text.size() - i >= 7 && text[i + 1] == 'x' && text[i + 6] == '_') {
          flush(i);
          out += "_x005F_";
        }
        break;
      // XML allows these three control characters, so they stay in the run and are copied
      // unchanged.
      case '\t':
      case '\n':
      case '\r':
        break;
      default: {
        flush(i);
        // The escape takes seven characters, as in "_x0001_", and the terminator fills the eighth.
        char buf[8];
        std::snprintf(buf, sizeof buf, "_x%04X_", c);
        out += buf;
      }
    }
  }
  out.append(text.data() + plain, text.size() - plain);
}

void AppendNumber(std::string& out, double value) {
  // Infinity and NaN would come out as words rather than digits, so they are written as 0.
  if (!std::isfinite(value)) value = 0;
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendInt(std::string& out, int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendCellRef(std::string& out, int32_t row, int32_t column) {
  char letters[4];
  int n = 0;
  // Letters come out last first, in base 26 without a zero: 28 gives 'B' (27 % 26 = 1), then 'A'
  // from 27 / 26 = 1, and is written reversed as "AB".
  while (column > 0 && n < 4) {
    letters[n++] = static_cast<char>('A' + (column - 1) % 26);
    column = (column - 1) / 26;
  }
  while (n > 0) out += letters[--n];
  AppendInt(out, row);
}

std::string UnescapeControl(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      unsigned value = 0;
      auto r = std::from_chars(text.data() + i + 2, text.data() + i + 6, value, 16);
      // All four characters must be hex digits; otherwise the underscore is copied as ordinary
      // text.
      if (r.ec == std::errc() && r.ptr == text.data() + i + 6) {
        // The value is written as UTF-8 in one to three bytes: "_x00E9_" becomes C3 A9.
        if (value < 0x80) {
          out += static_cast<char>(value);
        } else if (value < 0x800) {
          out += static_cast<char>(0xC0 | (value >> 6));
          out += static_cast<char>(0x80 | (value & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (value >> 12));
          out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (value & 0x3F));
        }
        // With the loop's own step this passes all seven characters, so a decoded underscore never
        // starts another escape: "_x005F_x0041_" gives "_x0041_".
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace tally::sheet::xlsx
