#include "resources/hand_over_text.h"

#include "resources/message_table.h"

namespace tally::res {

std::string ViewerFailureText(int16_t language, const std::string& path, const std::string& program,
                              bool started) {
  if (language == kSimplified) {
    return "报表已保存：" + path + "\n无法用查看程序打开：" +
           (started ? "“" + program + "”无法显示这个文件" : "无法启动“" + program + "”");
  }
  return "報表已儲存：" + path + "\n無法以檢視程式開啟：" +
         (started ? "「" + program + "」無法顯示這個檔案" : "無法啟動「" + program + "」");
}

}  // namespace tally::res
