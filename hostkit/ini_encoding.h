#pragma once
// The byte form of a settings file, read as the host reads it and written back the same way:
// UTF-8 with or without a byte-order mark, UTF-16 with a byte-order mark, and otherwise the
// legacy code page of the interface language (Big5 as CP950 for 1028, GBK as CP936 for
// 2052). Inside, the text is always UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace tally::hostkit {

enum class IniEncoding { Utf8, Utf8WithBom, Utf16LittleEndian, Utf16BigEndian, Legacy };

struct IniText {
  std::string text;  // UTF-8, without a byte-order mark
  IniEncoding encoding = IniEncoding::Utf8;
  std::string codePage;  // the iconv name when encoding is Legacy ("CP950", "CP936")
};

// The legacy code page of an interface language: "CP936" for 2052, else "CP950".
std::string LegacyCodePage(int16_t language);

// Decodes a file's bytes. Error 75 naming the file and the byte offset, in the language
// given, when the bytes are not text in the encoding they claim or fall back to.
IniText DecodeIni(std::string_view bytes, int16_t language, const std::string& fileName);

// The bytes of text in the encoding it was read in (the mark included). Error 75 naming the
// file and the character, in the language given, when the code page cannot hold it.
std::string EncodeIni(std::string_view text, const IniText& as, const std::string& fileName,
                      int16_t language);

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

}  // namespace tally::hostkit
