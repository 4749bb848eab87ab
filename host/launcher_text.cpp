#include "host/launcher_text.h"

#include "automation/interface_language.h"

namespace tally::host {

namespace {

struct Texts {
  const char* traditional;
  const char* simplified;
};

Texts TextsOf(LauncherMessage message) {
  switch (message) {
    case LauncherMessage::kCannotOpenDatabase:
      return {"無法開啟資料庫 %1：%2", "无法打开数据库 %1：%2"};
    case LauncherMessage::kNoHostTables:
      return {"資料庫 %1 中沒有主程式的資料表（無法讀取欄位目錄 TableInfo）：%2",
              "数据库 %1 中没有主程序的数据表（无法读取字段目录 TableInfo）：%2"};
    case LauncherMessage::kCannotWriteFile:
      return {"無法寫入 %1", "无法写入 %1"};
    case LauncherMessage::kCannotReadScript:
      return {"無法讀取腳本 %2：%1", "无法读取脚本 %2：%1"};
    case LauncherMessage::kPluginFolderNotFound:
      return {"找不到外掛程式資料夾：%1", "找不到插件文件夹：%1"};
    case LauncherMessage::kNoReportMade:
      return {"沒有產生報表（%1）", "没有生成报表（%1）"};
    case LauncherMessage::kNoDepartment:
      return {"組織樹中沒有部門", "组织树中没有部门"};
    case LauncherMessage::kCannotWriteOutput:
      return {"無法寫入標準輸出", "无法写入标准输出"};
  }
  return {"", ""};
}

}  // namespace

std::string LauncherText(LauncherMessage message, int16_t language,
                         const std::vector<std::string>& arguments) {
  const Texts texts = TextsOf(message);
  const std::string pattern = language == kSimplifiedChinese ? texts.simplified : texts.traditional;
  // One pass, so that an argument holding "%2" is not replaced again.
  std::string text;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9') {
      const size_t index = static_cast<size_t>(pattern[i + 1] - '1');
      if (index < arguments.size()) text += arguments[index];
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

std::string LauncherText(LauncherMessage message, const std::vector<std::string>& arguments) {
  return LauncherText(message, InterfaceLanguage(), arguments);
}

}  // namespace tally::host
