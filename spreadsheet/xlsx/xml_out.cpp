#include "spreadsheet/xlsx/xml_out.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tally::sheet::xlsx {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// True when text at i holds "_xHHHH_": the form a reader would decode.
bool IsEscapeForm(std::string_view text, size_t i) {
  if (text.size() - i < 7 || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
    return false;
  for (size_t k = i + 2; k < i + 6; ++k)
    if (!IsHexDigit(text[k])) return false;
  return true;
}

void AppendEscapeForm(std::string& out, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "_x%04X_", value & 0xFFFF);
  out += buf;
}

// Length of the well-formed UTF-8 sequence at i (its code point in codePoint), or 0 with
// skip set to the bytes of the maximal ill-formed subpart that one U+FFFD stands for.
size_t Utf8SequenceAt(std::string_view text, size_t i, unsigned& codePoint, size_t& skip) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no encoded surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    skip = 1;
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    const bool inRange = i + k < text.size() && byte(i + k) >= (k == 1 ? low : 0x80) &&
                         byte(i + k) <= (k == 1 ? high : 0xBF);
    if (!inRange) {
      skip = k;
      return 0;
    }
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
  }
  return length;
}

void AppendUtf8(std::string& out, unsigned value) {
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (value >> 18));
    out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

// The value of the "_xHHHH_" at i, when there is one.
bool EscapeValueAt(std::string_view text, size_t i, unsigned& value) {
  if (!IsEscapeForm(text, i)) return false;
  std::from_chars(text.data() + i + 2, text.data() + i + 6, value, 16);
  return true;
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  size_t plain = 0;
  auto flush = [&](size_t i, size_t width) {
    out.append(text.data() + plain, i - plain);
    plain = i + width;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      unsigned codePoint = 0;
      size_t skip = 0;
      const size_t length = Utf8SequenceAt(text, i, codePoint, skip);
      if (length == 0) {
        // Ill-formed bytes cannot reach a part: an XML reader would refuse the whole file.
        flush(i, skip);
        out += kReplacement;
        i += skip - 1;
      } else {
        // U+FFFE and U+FFFF are no XML characters; spreadsheets write them escaped.
        if (codePoint == 0xFFFE || codePoint == 0xFFFF) {
          flush(i, length);
          AppendEscapeForm(out, codePoint);
        }
        i += length - 1;
      }
      continue;
    }
    if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"' && c != '_') continue;
    switch (c) {
      case '&':
        flush(i, 1);
        out += "&amp;";
        break;
      case '<':
        flush(i, 1);
        out += "&lt;";
        break;
      case '>':
        flush(i, 1);
        out += "&gt;";
        break;
      case '"':
        flush(i, 1);
        out += "&quot;";
        break;
      case '_':
        // A literal "_x0041_" would read back as "A": escape its underscore.
        if (IsEscapeForm(text, i)) {
          flush(i, 1);
          out += "_x005F_";
        }
        break;
      case '\t':
      case '\n':
      case '\r':
        break;
      default:
        flush(i, 1);
        AppendEscapeForm(out, c);
    }
  }
  out.append(text.data() + plain, text.size() - plain);
}

char* PrintNumber(char* at, char* end, double value) {
  if (!std::isfinite(value)) value = 0;
  return std::to_chars(at, end, value).ptr;
}

char* PrintInt(char* at, char* end, int64_t value) {
  return std::to_chars(at, end, value).ptr;
}

void AppendNumber(std::string& out, double value) {
  char buf[kPrintedNumberBytes];
  out.append(buf, PrintNumber(buf, buf + sizeof buf, value));
}

void AppendInt(std::string& out, int64_t value) {
  char buf[kPrintedNumberBytes];
  out.append(buf, PrintInt(buf, buf + sizeof buf, value));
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
    unsigned value = 0;
    if (!EscapeValueAt(text, i, value)) {
      out += text[i];
      continue;
    }
    i += 6;
    if (value >= 0xD800 && value <= 0xDBFF) {
      // Characters past U+FFFF come as a pair of escaped surrogates.
      unsigned low = 0;
      if (EscapeValueAt(text, i + 1, low) && low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00));
        i += 7;
        continue;
      }
      value = 0xFFFD;
    } else if (value >= 0xDC00 && value <= 0xDFFF) {
      value = 0xFFFD;  // a lone surrogate is no character
    }
    AppendUtf8(out, value);
  }
  return out;
}

}  // namespace tally::sheet::xlsx
