#include "summary/file_title.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "automation/ascii_case.h"
#include "automation/variant.h"
#include "resources/title_texts.h"

namespace tally::summary {

namespace {

size_t Characters(std::string_view text) {
  size_t count = 0;
  for (char ch : text) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

std::optional<std::string> UnsafeFileTitle(const std::string& title) {
  if (Trim(title).empty()) return std::string();
  constexpr std::string_view kForbidden = "/\\:*?\"<>|[]";
  for (char ch : title) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "U+%04X", byte);
      return std::string(code);
    }
    if (kForbidden.find(ch) != std::string_view::npos) return std::string(1, ch);
  }
  if (title.front() == '\'' || title.back() == '\'') return std::string("'");
  if (Characters(title) > kSheetNameLimit) return std::string();
  return std::nullopt;
}

std::string UnsafeFileTitleMessage(const std::string& title, const std::string& offending,
                                   int16_t language) {
  return res::UnsafeTitleText(language, title, offending, Trim(title).empty(), kSheetNameLimit);
}

std::optional<std::string> SheetTitleClash(const std::string& title,
                                           const std::string& templateSheetName,
                                           const std::vector<std::string>& otherSheets,
                                           const std::string& templatePath, int16_t language) {
  const auto sameName = [&](const std::string& name) { return SameLetters(title, name); };
  if (!sameName(templateSheetName) &&
      std::none_of(otherSheets.begin(), otherSheets.end(), sameName))
    return std::nullopt;
  return res::TitleSheetTakenText(language, title, templatePath);
}

}  // namespace tally::summary
