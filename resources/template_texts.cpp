#include "resources/template_texts.h"

#include <string_view>

#include "resources/message_table.h"

namespace tally::res {

namespace {

struct OpenFailureWords {
  sheet::OpenStatus status;
  std::string_view traditional;
  std::string_view simplified;
};

constexpr OpenFailureWords kOpenFailures[] = {
    {sheet::OpenStatus::NotFound, "找不到檔案", "找不到文件"},
    {sheet::OpenStatus::NotAFile, "這不是檔案（資料夾或裝置），不是活頁簿",
     "这不是文件（文件夹或设备），不是工作簿"},
    {sheet::OpenStatus::Unreadable, "檔案無法讀取", "文件无法读取"},
    {sheet::OpenStatus::Empty, "檔案是空的", "文件是空的"},
    {sheet::OpenStatus::NotAWorkbook,
     "不是活頁簿（既不是 .xlsx 的 zip 壓縮檔，也不是 .xls 的複合文件）",
     "不是工作簿（既不是 .xlsx 的 zip 压缩文件，也不是 .xls 的复合文件）"},
    {sheet::OpenStatus::DamagedZip, "不是可讀的 zip 壓縮檔", "不是可读的 zip 压缩文件"},
    {sheet::OpenStatus::DamagedCompoundFile, "複合文件已損壞", "复合文件已损坏"},
    {sheet::OpenStatus::DamagedContent, "活頁簿的內容已損壞", "工作簿的内容已损坏"},
    {sheet::OpenStatus::Encrypted, "活頁簿設有開啟密碼；請在試算表程式中開啟它，移除密碼後再儲存",
     "工作簿设有打开密码；请在电子表格程序中打开它，删除密码后再保存"},
    {sheet::OpenStatus::UnsupportedVersion,
     "不支援 Excel 5.0/95 或更舊的活頁簿；請將模版另存為 Excel 97-2003 或 .xlsx",
     "不支持 Excel 5.0/95 或更旧的工作簿；请将模版另存为 Excel 97-2003 或 .xlsx"},
    {sheet::OpenStatus::TooLarge, "檔案太大，不能作為模版", "文件太大，不能作为模版"},
    {sheet::OpenStatus::OutOfMemory, "記憶體不足，無法讀取活頁簿", "内存不足，无法读取工作簿"},
};

}  // namespace

std::string OpenFailureText(int16_t language, sheet::OpenStatus status, const std::string& detail) {
  std::string text = language == kSimplified ? "文件无法打开" : "檔案無法開啟";
  for (const OpenFailureWords& words : kOpenFailures) {
    if (words.status != status) continue;
    text = language == kSimplified ? words.simplified : words.traditional;
  }
  if (!detail.empty()) text += "：" + detail;
  return text;
}

std::string BadTotalColumnText(int16_t language, const std::string& cell,
                               const std::string& written, const std::string& lastColumn) {
  if (language == kSimplified) {
    return "模版的合计单元格 " + cell + " " + written + " 没有指向此格式可用的列（A 到 " +
           lastColumn + "），无法输出。\n" + "合计单元格的大括号内须是一个列字母，例如 {J}。";
  }
  return "模版的合計儲存格 " + cell + " " + written + " 沒有指向此格式可用的欄（A 到 " +
         lastColumn + "），無法輸出。\n" + "合計儲存格的大括號內須是一個欄字母，例如 {J}。";
}

std::string UnreadableTemplateText(int16_t language, const std::string& path,
                                   const std::string& reason) {
  return language == kSimplified ? "无法读取模版文件 " + path + "：" + reason
                                 : "無法讀取模版文件 " + path + "：" + reason;
}

std::string AliasClashText(int16_t language, const std::string& firstCell,
                           const std::string& secondCell, const std::string& alias) {
  if (language == kSimplified) {
    return "模版的日字段 " + firstCell + " 与 " + secondCell + " 别名相同（" + alias +
           "），会读到同一个值，无法输出。\n第 c 列与第 c+25 "
           "列（从第 26 列起）不能同时放日字段，请把其中一个移到别的列。";
  }
  return "模版的日欄位 " + firstCell + " 與 " + secondCell + " 別名相同（" + alias +
         "），會讀到同一個值，無法輸出。\n第 c 列與第 c+25 "
         "列（從第 26 列起）不能同時放日欄位，請把其中一個移到別的列。";
}

std::string NoReferenceText(int16_t language, const std::string& word) {
  if (language == kSimplified) {
    return "模版没有行基准点标志，无法输出。\n行基准点标志是：A 列中行结束标志之上的'" + word +
           "'几个字，日字段写在它那一行。";
  }
  return "模版沒有行基準點標誌，無法輸出。\n行基準點標誌是：A 欄中行結束標誌之上的'" + word +
         "'幾個字，日欄位寫在它那一行。";
}

std::string NoEmployeeFieldText(int16_t language, const std::string& caption) {
  if (language == kSimplified) {
    return "模版没有对应 EmpID 的表头字段（例如 " + caption +
           "），无法输出。\n报表按 EmpID 分块：行基准点之上须有一个字段，其标题在字段目录 "
           "TableInfo 中对应 EmpID。";
  }
  return "模版沒有對應 EmpID 的表頭欄位（例如 " + caption +
         "），無法輸出。\n報表按 EmpID 分塊：行基準點之上須有一個欄位，其標題在欄位目錄 "
         "TableInfo 中對應 EmpID。";
}

std::string NoTitleCellText(int16_t language, const std::string& caption, const std::string& base) {
  if (language == kSimplified) {
    return "模版没有标题单元格 " + caption + "，无法输出。\n'" + base + "'之上须有一个写着 " +
           caption + " 的单元格，报表标题写在那里。";
  }
  return "模版沒有標題儲存格 " + caption + "，無法輸出。\n'" + base + "'之上須有一個寫著 " +
         caption + " 的儲存格，報表標題寫在那裡。";
}

std::string TooManyRowsText(int16_t language, bool xls, int64_t needed, int32_t blocks,
                            int32_t blockRows, int32_t limit) {
  const std::string n = std::to_string(needed), b = std::to_string(blocks),
                    r = std::to_string(blockRows), m = std::to_string(limit);
  const std::string format = xls ? ".xls" : ".xlsx";
  if (language == kSimplified) {
    return "报表需要 " + n + " 行（" + b + " 人 × 每人 " + r + " 行），超过 " + format +
           " 格式的上限 " + m + " 行，无法输出。" +
           (xls ? "请减少人数或改用 .xlsx 模版。" : "请减少人数。");
  }
  return "報表需要 " + n + " 行（" + b + " 人 × 每人 " + r + " 行），超過 " + format +
         " 格式的上限 " + m + " 行，無法輸出。" +
         (xls ? "請減少人數或改用 .xlsx 模版。" : "請減少人數。");
}

std::string BlockTooTallText(int16_t language, int32_t days, int32_t limit) {
  const std::string d = std::to_string(days), l = std::to_string(limit);
  if (language == kSimplified) {
    return "加入 " + d + " 个日行后，模版的结束标志不在前 " + l +
           " 行（列）内，无法输出。请缩短日期范围或减少模版的行数。";
  }
  return "加入 " + d + " 個日行後，模版的結束標誌不在前 " + l +
         " 行（列）內，無法輸出。請縮短日期範圍或減少模版的行數。";
}

}  // namespace tally::res
