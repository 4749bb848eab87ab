#include "hostkit/ini_encoding.h"

#include <iconv.h>

#include <cerrno>

#include "automation/error.h"
#include "automation/interface_language.h"

namespace tally::hostkit {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// One conversion descriptor, closed when it goes.
class Converter {
 public:
  Converter(const char* from, const char* to) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (Ready()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ready() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return handle_; }

 private:
  iconv_t handle_;
};

// The whole text converted, or the byte offset where the conversion stopped.
struct Conversion {
  std::string text;
  bool complete = true;
  size_t stoppedAt = 0;
};

Conversion Convert(std::string_view bytes, const char* from, const char* to) {
  Conversion result;
  Converter converter(from, to);
  if (!converter.Ready()) {
    result.complete = false;
    return result;
  }
  std::string input(bytes);
  char* in = input.data();
  size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* next = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(converter.Get(), &in, &inLeft, &next, &outLeft);
    result.text.append(buffer, static_cast<size_t>(next - buffer));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      result.complete = false;
      result.stoppedAt = input.size() - inLeft;
      return result;
    }
  }
  return result;
}

std::string Described(const std::string& codePage) {
  if (codePage == "CP950") return "CP950 (Big5)";
  if (codePage == "CP936") return "CP936 (GBK)";
  return codePage;
}

// The UTF-8 character that starts at offset.
std::string CharacterAt(std::string_view text, size_t offset) {
  size_t end = offset + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return std::string(text.substr(offset, end - offset));
}

[[noreturn]] void Unreadable(const std::string& fileName, const std::string& encoding,
                             size_t offset, int16_t language) {
  const std::string at = std::to_string(offset);
  throw Error(errc::kPathFileAccessError,
              language == kSimplifiedChinese ? "设置文件 " + fileName + " 无法读取：从第 " + at +
                                                   " 个字节起不是 " + encoding + " 编码的文字。"
                                             : "設定檔 " + fileName + " 無法讀取：從第 " + at +
                                                   " 個位元組起不是 " + encoding + " 編碼的文字。");
}

std::string Decoded(std::string_view bytes, const char* from, const std::string& fileName,
                    int16_t language) {
  Conversion done = Convert(bytes, from, "UTF-8");
  if (!done.complete) Unreadable(fileName, Described(from), done.stoppedAt, language);
  return std::move(done.text);
}

std::string Encoded(std::string_view text, const char* to, const std::string& fileName,
                    int16_t language) {
  Conversion done = Convert(text, "UTF-8", to);
  if (done.complete) return std::move(done.text);
  const std::string character = CharacterAt(text, done.stoppedAt);
  const std::string encoding = Described(to);
  throw Error(errc::kPathFileAccessError,
              language == kSimplifiedChinese
                  ? "设置文件 " + fileName + " 以 " + encoding + " 编码保存，无法写入“" +
                        character + "”：这个字符不在该编码中。"
                  : "設定檔 " + fileName + " 以 " + encoding + " 編碼儲存，無法寫入「" + character +
                        "」：這個字元不在該編碼中。");
}

}  // namespace

std::string LegacyCodePage(int16_t language) {
  return language == kSimplifiedChinese ? "CP936" : "CP950";
}

bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

IniText DecodeIni(std::string_view bytes, int16_t language, const std::string& fileName) {
  IniText result;
  if (bytes.substr(0, 3) == kUtf8Bom) {
    result.encoding = IniEncoding::Utf8WithBom;
    result.text = std::string(bytes.substr(3));
  } else if (bytes.substr(0, 2) == kUtf16LeBom) {
    result.encoding = IniEncoding::Utf16LittleEndian;
    result.text = Decoded(bytes.substr(2), "UTF-16LE", fileName, language);
  } else if (bytes.substr(0, 2) == kUtf16BeBom) {
    result.encoding = IniEncoding::Utf16BigEndian;
    result.text = Decoded(bytes.substr(2), "UTF-16BE", fileName, language);
  } else if (IsUtf8(bytes)) {
    result.text = std::string(bytes);
  } else {
    result.encoding = IniEncoding::Legacy;
    result.codePage = LegacyCodePage(language);
    result.text = Decoded(bytes, result.codePage.c_str(), fileName, language);
  }
  return result;
}

std::string EncodeIni(std::string_view text, const IniText& as, const std::string& fileName,
                      int16_t language) {
  switch (as.encoding) {
    case IniEncoding::Utf8:
      return std::string(text);
    case IniEncoding::Utf8WithBom:
      return std::string(kUtf8Bom) + std::string(text);
    case IniEncoding::Utf16LittleEndian:
      return std::string(kUtf16LeBom) + Encoded(text, "UTF-16LE", fileName, language);
    case IniEncoding::Utf16BigEndian:
      return std::string(kUtf16BeBom) + Encoded(text, "UTF-16BE", fileName, language);
    case IniEncoding::Legacy:
      return Encoded(text, as.codePage.c_str(), fileName, language);
  }
  return std::string(text);
}

}  // namespace tally::hostkit
