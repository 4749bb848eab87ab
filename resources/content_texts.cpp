#include "resources/content_texts.h"

#include "resources/message_table.h"

namespace tally::res {

std::string TemplateContentText(int16_t language, const std::string& templatePath,
                                const std::string& sheet, const std::string& cell,
                                const std::string& reason) {
  const bool simplified = language == kSimplified;
  std::string where;
  if (!sheet.empty()) {
    where = simplified ? "工作表“" + sheet + "”" : "工作表「" + sheet + "」";
    if (!cell.empty()) where += (simplified ? "的单元格 " : "的儲存格 ") + cell;
    where += "：";
  }
  if (simplified) {
    return "模版 " + templatePath + " 的内容无法存入报表，请在模版中修改。\n" + where + reason;
  }
  return "模版 " + templatePath + " 的內容無法存入報表，請在模版中修改。\n" + where + reason;
}

std::string WrittenContentText(int16_t language, const std::string& reportPath,
                               const std::string& sheet, const std::string& cell,
                               const std::string& employee, const std::string& field,
                               const std::string& reason) {
  if (language == kSimplified) {
    return "报表 " + reportPath + " 无法保存：工作表“" + sheet + "”的单元格 " + cell +
           " 写入的是员工 " + employee + " 的 " + field + " 数据。\n" + reason;
  }
  return "報表 " + reportPath + " 無法儲存：工作表「" + sheet + "」的儲存格 " + cell +
         " 寫入的是員工 " + employee + " 的 " + field + " 資料。\n" + reason;
}

}  // namespace tally::res
