#include "template/template_checks.h"

#include <algorithm>
#include <cctype>

#include "resources/message_table.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/range.h"

namespace tally::tmpl {

namespace {

enum class Named { Xls, Xlsx, Other };

Named NamedFormat(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".xls") return Named::Xls;
  if (ext == ".xlsx" || ext == ".xlsm") return Named::Xlsx;
  return Named::Other;
}

}  // namespace

std::optional<std::string> FormatMismatch(const std::filesystem::path& file, int16_t language) {
  const Named named = NamedFormat(file);
  if (named == Named::Other) return std::nullopt;
  sheet::FileSignature signature = sheet::FileSignature::Other;
  try {
    signature = sheet::SniffFile(file);
  } catch (const std::exception&) {
    return std::nullopt;  // unreadable: opening it gives the reason
  }
  std::string content;
  if (signature == sheet::FileSignature::Zip && named == Named::Xls) content = ".xlsx";
  // A password-protected .xlsx is a compound file too: opening it says so.
  if (signature == sheet::FileSignature::CompoundFile && named == Named::Xlsx &&
      !sheet::IsEncryptedPackage(file)) {
    content = ".xls";
  }
  if (content.empty()) return std::nullopt;
  const std::string extension = file.extension().string();
  if (language == res::kSimplified) {
    return "模版文件 " + file.string() + " 的内容是 " + content + " 格式，扩展名却是 " + extension +
           "，报表无法以此格式保存，无法输出。\n请在电子表格程序中打开模版，以与扩展名" +
           "相符的格式另存，或把扩展名改为 " + content + "。";
  }
  return "模版文件 " + file.string() + " 的內容是 " + content + " 格式，副檔名卻是 " + extension +
         "，報表無法以此格式儲存，無法輸出。\n請在試算表程式中開啟模版，以與副檔名相符的格式" +
         "另存，或把副檔名改為 " + content + "。";
}

int32_t ColumnOfLetters(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  int32_t column = 0;
  for (char ch : letters) {
    const auto c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(ch)));
    if (c < 'A' || c > 'Z') return 0;
    column = column * 26 + (c - 'A' + 1);
  }
  return column;
}

std::vector<std::string> BadTotalColumns(const std::vector<TemplateTotal>& totals,
                                         int32_t maxColumn, int16_t language) {
  std::vector<std::string> refusals;
  const std::string last = sheet::ColumnName(maxColumn);
  for (const TemplateTotal& total : totals) {
    const int32_t column = ColumnOfLetters(total.ColumnRef);
    if (column >= 1 && column <= maxColumn) continue;
    const std::string cell = sheet::ColumnName(total.Column) + std::to_string(total.Row);
    const std::string written = "{" + total.ColumnRef + "}";
    if (language == res::kSimplified) {
      refusals.push_back("模版的合计单元格 " + cell + " " + written +
                         " 没有指向此格式可用的列（A 到 " + last + "），无法输出。\n" +
                         "合计单元格的大括号内须是一个列字母，例如 {J}。");
    } else {
      refusals.push_back("模版的合計儲存格 " + cell + " " + written +
                         " 沒有指向此格式可用的欄（A 到 " + last + "），無法輸出。\n" +
                         "合計儲存格的大括號內須是一個欄字母，例如 {J}。");
    }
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
  for (size_t at = copy.empty() ? std::string::npos : reason.find(copy); at != std::string::npos;
       at = reason.find(copy, at + original.size())) {
    reason.replace(at, copy.size(), original);
  }
  const std::string text = language == res::kSimplified
                               ? "无法读取模版文件 " + original + "：" + reason
                               : "無法讀取模版文件 " + original + "：" + reason;
  return Error(openFailure.Number(), text, openFailure.Source());
}

}  // namespace tally::tmpl
