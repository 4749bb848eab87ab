#include "resources/hand_over_text.h"

#include "resources/message_table.h"

namespace tally::res {

std::string ViewerFailureText(int16_t language, const std::string& path, const std::string& why) {
  if (language == kSimplified) return "报表已保存：" + path + "\n无法用查看程序打开：" + why;
  return "報表已儲存：" + path + "\n無法以檢視程式開啟：" + why;
}

}  // namespace tally::res
