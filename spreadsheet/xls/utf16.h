#pragma once
// UTF-16 (the text of every BIFF8 string) to and from the UTF-8 the engine holds.

#include <cstdint>
#include <string>
#include <string_view>

namespace tally::sheet::xls {

// Appends one UTF-16 code unit sequence; lone surrogates become U+FFFD.
void AppendUtf16(std::string& out, const char16_t* units, size_t count);
// "Compressed" BIFF8 text: the high bytes of UTF-16 left out, i.e. Latin-1.
void AppendLatin1(std::string& out, const uint8_t* bytes, size_t count);

// Invalid UTF-8 bytes become U+FFFD.
std::u16string ToUtf16(std::string_view utf8);
// The same into a string the caller keeps, so that a loop over many texts reuses it.
void ToUtf16(std::string_view utf8, std::u16string& units);

}  // namespace tally::sheet::xls
