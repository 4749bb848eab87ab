#include "template/template_checks.h"

#include "resources/message_table.h"
#include "resources/template_texts.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/range.h"

namespace tally::tmpl {

namespace {

// The engine's words for an unreadable file, in both interface languages; the technical
// detail after them (a part, a record, an offset) stays as the engine wrote it.
struct ReasonWords {
  std::string_view english;
  std::string_view traditional;
  std::string_view simplified;
  bool whole;  // the engine's text adds nothing the translation does not say
};

constexpr ReasonWords kReasons[] = {
    {"the workbook is protected with a password",
     "活頁簿設有開啟密碼；請在試算表程式中開啟它，移除密碼後再儲存",
     "工作簿设有打开密码；请在电子表格程序中打开它，删除密码后再保存", true},
    {"not a workbook (neither an .xlsx zip nor an .xls compound file)",
     "不是活頁簿（既不是 .xlsx 的 zip 壓縮檔，也不是 .xls 的複合文件）",
     "不是工作簿（既不是 .xlsx 的 zip 压缩文件，也不是 .xls 的复合文件）", true},
    {"not a workbook: the zip holds no [Content_Types].xml",
     "不是活頁簿：zip 壓縮檔中沒有 [Content_Types].xml",
     "不是工作簿：zip 压缩文件中没有 [Content_Types].xml", true},
    {"not a spreadsheet: the package has no workbook part", "不是試算表：套件中沒有活頁簿部分",
     "不是电子表格：包中没有工作簿部分", false},
    {"not a readable zip archive", "不是可讀的 zip 壓縮檔", "不是可读的 zip 压缩文件", false},
    {"damaged compound file: ", "複合文件已損壞：", "复合文件已损坏：", false},
    {"is a folder, not a workbook", "這是資料夾，不是活頁簿", "这是文件夹，不是工作簿", true},
    {"the file is empty", "檔案是空的", "文件是空的", true},
    {"too large for a template: ", "檔案太大，不能作為模版：", "文件太大，不能作为模版：", false},
    {"cannot open the file", "檔案無法開啟", "文件无法打开", true},
    {"cannot read the file", "檔案無法讀取", "文件无法读取", true},
    {"cannot be read", "檔案無法讀取", "文件无法读取", true},
};

std::string InLanguage(const std::string& reason, int16_t language) {
  for (const ReasonWords& words : kReasons) {
    if (reason.rfind(words.english, 0) != 0) continue;
    const std::string_view said =
        language == res::kSimplified ? words.simplified : words.traditional;
    if (words.whole) return std::string(said);
    return std::string(said) + reason.substr(words.english.size());
  }
  return reason;
}

}  // namespace

int32_t ColumnOfLetters(std::string_view letters) {
  return sheet::formula::ColumnFromLetters(letters);
}

std::vector<std::string> BadTotalColumns(const std::vector<TemplateTotal>& totals,
                                         int32_t maxColumn, int16_t language) {
  std::vector<std::string> refusals;
  const std::string last = sheet::ColumnName(maxColumn);
  for (const TemplateTotal& total : totals) {
    // "$C" is column C too: the sum formula takes the reference as written.
    std::string_view letters = total.ColumnRef;
    if (!letters.empty() && letters.front() == '$') letters.remove_prefix(1);
    const int32_t column = ColumnOfLetters(letters);
    if (column >= 1 && column <= maxColumn) continue;
    const std::string cell = sheet::ColumnName(total.Column) + std::to_string(total.Row);
    const std::string written = "{" + total.ColumnRef + "}";
    refusals.push_back(res::BadTotalColumnText(language, cell, written, last));
  }
  return refusals;
}

Error AboutTemplate(const Error& openFailure, const std::filesystem::path& templatePath,
                    const std::filesystem::path& copyPath, int16_t language) {
  std::string reason = openFailure.Description();
  const std::string copy = copyPath.string();
  const std::string original = templatePath.string();
  // The engine's texts begin with the path they read: that is the copy.
  if (!copy.empty() && reason.rfind(copy + ": ", 0) == 0) reason.erase(0, copy.size() + 2);
  if (reason.rfind(original + ": ", 0) == 0) reason.erase(0, original.size() + 2);
  for (size_t at = copy.empty() ? std::string::npos : reason.find(copy); at != std::string::npos;
       at = reason.find(copy, at + original.size())) {
    reason.replace(at, copy.size(), original);
  }
  reason = InLanguage(reason, language);
  return Error(openFailure.Number(), res::UnreadableTemplateText(language, original, reason),
               openFailure.Source());
}

}  // namespace tally::tmpl
