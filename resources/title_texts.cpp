#include "resources/title_texts.h"

#include "resources/message_table.h"

namespace tally::res {

std::string UnsafeTitleText(int16_t language, const std::string& title,
                            const std::string& offending, bool empty, size_t limit) {
  const std::string most = std::to_string(limit);
  if (language == kSimplified) {
    const std::string why = !offending.empty() ? "含有“" + offending + "”"
                            : empty            ? "标题为空"
                                               : "超过 " + most + " 个字";
    return "报表标题“" + title + "”不能用作文件名称（" + why + "）。标题不可为空，不可超过 " +
           most + " 个字，也不可含有 \\ / : * ? \" < > | [ ]、控制字符或首尾的 '。";
  }
  const std::string why = !offending.empty() ? "含有「" + offending + "」"
                          : empty            ? "標題為空"
                                             : "超過 " + most + " 個字";
  return "報表標題「" + title + "」不能用作檔案名稱（" + why + "）。標題不可為空，不可超過 " +
         most + " 個字，也不可含有 \\ / : * ? \" < > | [ ]、控制字元或首尾的 '。";
}

std::string TitleSheetTakenText(int16_t language, const std::string& title,
                                const std::string& templatePath) {
  if (language == kSimplified) {
    return "报表标题“" + title + "”不能用作工作表名称：模版 " + templatePath +
           " 的报表中已有同名的工作表，无法输出。请改用其他标题，或把模版中的该工作表改名。";
  }
  return "報表標題「" + title + "」不能用作工作表名稱：模版 " + templatePath +
         " 的報表中已有同名的工作表，無法輸出。請改用其他標題，或把模版中的該工作表改名。";
}

}  // namespace tally::res
