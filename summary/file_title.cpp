#include "summary/file_title.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "automation/ascii_case.h"
#include "automation/variant.h"
#include "resources/message_table.h"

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
  const bool empty = Trim(title).empty();
  const std::string limit = std::to_string(kSheetNameLimit);
  if (language == res::kSimplified) {
    const std::string why = !offending.empty() ? "含有“" + offending + "”"
                            : empty            ? "标题为空"
                                               : "超过 " + limit + " 个字";
    return "报表标题“" + title + "”不能用作文件名称（" + why + "）。标题不可为空，不可超过 " +
           limit + " 个字，也不可含有 \\ / : * ? \" < > | [ ]、控制字符或首尾的 '。";
  }
  const std::string why = !offending.empty() ? "含有「" + offending + "」"
                          : empty            ? "標題為空"
                                             : "超過 " + limit + " 個字";
  return "報表標題「" + title + "」不能用作檔案名稱（" + why + "）。標題不可為空，不可超過 " +
         limit + " 個字，也不可含有 \\ / : * ? \" < > | [ ]、控制字元或首尾的 '。";
}

std::optional<std::string> SheetTitleClash(const std::string& title,
                                           const std::string& templateSheetName,
                                           const std::vector<std::string>& otherSheets,
                                           const std::string& templatePath, int16_t language) {
  const auto sameName = [&](const std::string& name) { return SameLetters(title, name); };
  if (!sameName(templateSheetName) &&
      std::none_of(otherSheets.begin(), otherSheets.end(), sameName))
    return std::nullopt;
  if (language == res::kSimplified) {
    return "报表标题“" + title + "”不能用作工作表名称：模版 " + templatePath +
           " 的报表中已有同名的工作表，无法输出。请改用其他标题，或把模版中的该工作表改名。";
  }
  return "報表標題「" + title + "」不能用作工作表名稱：模版 " + templatePath +
         " 的報表中已有同名的工作表，無法輸出。請改用其他標題，或把模版中的該工作表改名。";
}

}  // namespace tally::summary
