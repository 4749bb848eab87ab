#include "summary/file_title.h"

#include <cstdio>
#include <string_view>

#include "automation/variant.h"
#include "resources/message_table.h"

namespace tally::summary {

std::optional<std::string> UnsafeFileTitle(const std::string& title) {
  if (Trim(title).empty()) return std::string();
  if (title.find("..") != std::string::npos) return std::string("..");
  constexpr std::string_view kForbidden = "/\\:*?\"<>|";
  for (char ch : title) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "U+%04X", byte);
      return std::string(code);
    }
    if (kForbidden.find(ch) != std::string_view::npos) return std::string(1, ch);
  }
  return std::nullopt;
}

std::string UnsafeFileTitleMessage(const std::string& title, const std::string& offending,
                                   int16_t language) {
  if (language == res::kSimplified) {
    const std::string why = offending.empty() ? "标题为空" : "含有“" + offending + "”";
    return "报表标题“" + title + "”不能用作文件名称（" + why +
           "）。标题不可为空，也不可含有 \\ / : * ? \" < > |、“..”或控制字符。";
  }
  const std::string why = offending.empty() ? "標題為空" : "含有「" + offending + "」";
  return "報表標題「" + title + "」不能用作檔案名稱（" + why +
         "）。標題不可為空，也不可含有 \\ / : * ? \" < > |、「..」或控制字元。";
}

}  // namespace tally::summary
