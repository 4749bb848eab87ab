#pragma once
// Appending XML text to a buffer: the sheet writer produces millions of cells, so no DOM.

#include <cstdint>
#include <string>
#include <string_view>

namespace tally::sheet::xlsx {

// Text content and attribute values with &, <, > and quotes escaped; control characters,
// U+FFFE and U+FFFF, which XML 1.0 forbids, are written as the _xHHHH_ escapes spreadsheets
// use, a literal "_xHHHH_" gets its underscore escaped, and bytes that are no well-formed
// UTF-8 become U+FFFD: whatever the text, the part stays well-formed XML.
void AppendEscaped(std::string& out, std::string_view text);
// Shortest text that reads back as the same double; a value that is not finite as 0.
void AppendNumber(std::string& out, double value);
void AppendInt(std::string& out, int64_t value);
// The same into [at, end), which holds at least kPrintedNumberBytes; returns the end written.
inline constexpr size_t kPrintedNumberBytes = 32;
char* PrintNumber(char* at, char* end, double value);
char* PrintInt(char* at, char* end, int64_t value);
// "B7"
void AppendCellRef(std::string& out, int32_t row, int32_t column);

// Reverses the _xHHHH_ escapes of text read from a part; an escaped surrogate pair gives its
// character, a lone surrogate U+FFFD.
std::string UnescapeControl(std::string_view text);

}  // namespace tally::sheet::xlsx
