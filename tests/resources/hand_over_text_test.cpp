// The box text after a report was saved but not shown: one language throughout.

#include <gtest/gtest.h>

#include "resources/hand_over_text.h"
#include "resources/message_table.h"

namespace tally::res {
namespace {

TEST(HandOverText, NamesTheFileAndTheReasonInTheInterfaceLanguage) {
  struct Case {
    int16_t language;
    bool started;
    const char* expected;
  };
  const Case cases[] = {
      {kTraditional, false, "報表已儲存：/r/a.xls\n無法以檢視程式開啟：無法啟動「lo」"},
      {kTraditional, true, "報表已儲存：/r/a.xls\n無法以檢視程式開啟：「lo」無法顯示這個檔案"},
      {kSimplified, false, "报表已保存：/r/a.xls\n无法用查看程序打开：无法启动“lo”"},
      {kSimplified, true, "报表已保存：/r/a.xls\n无法用查看程序打开：“lo”无法显示这个文件"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ViewerFailureText(c.language, "/r/a.xls", "lo", c.started), c.expected);
  }
}

}  // namespace
}  // namespace tally::res
