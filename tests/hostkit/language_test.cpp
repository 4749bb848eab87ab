// cls_Language: captions by resource key and language type; placeholder filling.
#include <gtest/gtest.h>

#include "automation/error.h"
#include "automation/registry.h"
#include "hostkit/components.h"
#include "tests/hostkit/memory_controls.h"
#include "tests/hostkit/sample_host.h"

namespace tally::hostkit {
namespace {

using testing::MemoryWindow;
using testing::SampleHost;

MemoryWindow DesignedMonthlyWindow() {
  return MemoryWindow({{"Label1", "年份："},
                       {"Label2", "月份："},
                       {"Label3", "工号："},
                       {"Label4", "姓名："},
                       {"Label5", "日期："},
                       {"Label6", "--"},
                       {"CmdConfirm", "确定"},
                       {"cmdClose", "退出"},
                       {"TxtYear", "1949"}},
                      "考勤月报表_V5.2");
}

TEST(LoadControlInfo, SetsCaptionsForTheLanguage) {
  ConnectionPtr connection = SampleHost::Get().connection;
  auto language = CreateObjectAs<cls_Language>(kLanguageProgId);

  MemoryWindow traditional = DesignedMonthlyWindow();
  language->LoadControlInfo(connection, "Tallymonth", traditional, 1028);
  EXPECT_EQ(traditional.Caption(), "考勤月報表_V5.2");
  EXPECT_EQ(traditional.ControlText("Label3"), "工號：");
  EXPECT_EQ(traditional.ControlText("CmdConfirm"), "確定");
  EXPECT_EQ(traditional.ControlText("TxtYear"), "1949");  // no caption row: as designed

  MemoryWindow hostDefault = DesignedMonthlyWindow();
  language->LoadControlInfo(connection, "Tallymonth", hostDefault, 0);
  EXPECT_EQ(hostDefault.Controls(), traditional.Controls());

  MemoryWindow english = DesignedMonthlyWindow();
  language->LoadControlInfo(connection, "Tallymonth", english, 1033);
  EXPECT_EQ(english.ControlText("CmdConfirm"), "OK");

  MemoryWindow summary({{"Label5", "标题："}, {"cmdclose", "x"}}, "designed");
  language->LoadControlInfo(connection, "Tallysum", summary, 1028);
  EXPECT_EQ(summary.ControlText("Label5"), "標題：");
  EXPECT_EQ(summary.ControlText("cmdclose"), "退出");  // control names without regard to case

  MemoryWindow unknown = DesignedMonthlyWindow();
  language->LoadControlInfo(connection, "Tallymonth", unknown, 1041);
  EXPECT_EQ(unknown.Controls(), DesignedMonthlyWindow().Controls());
  EXPECT_EQ(unknown.Caption(), "考勤月报表_V5.2");
}

TEST(ReplaceRes, FillsPlaceholdersUpToTheCount) {
  SampleHost::Get();  // registers the components
  auto language = CreateObjectAs<cls_Language>(kLanguageProgId);
  struct Case {
    std::string text;
    int32_t count;
    std::vector<std::string> values;
    std::string expected;
  } cases[] = {
      {"您已選取['|01]人的資訊進行輸出，正在處理中……",
       1,
       {"25"},
       "您已選取[25]人的資訊進行輸出，正在處理中……"},
      {"文件或路徑找不到.'|01模版文件：'|02 生成的新文件：'|03",
       3,
       {"\n\r", "/m/a.xls\n\r", "/e/b.xls"},
       "文件或路徑找不到.\n\r模版文件：/m/a.xls\n\r 生成的新文件：/e/b.xls"},
      {"a'|01b'|02c", 1, {"X", "Y"}, "aXb'|02c"},  // beyond the count: untouched
      {"'|02'|01'|02", 2, {"1", "2"}, "212"},      // by position, every occurrence
      {"'|01", 1, {"'|02"}, "'|02"},               // a value is not filled again
      {"'|1 '|00 '| 1 |01 '|0", 1, {"X"}, "'|1 '|00 '| 1 |01 '|0"},
      {"no placeholder", 0, {}, "no placeholder"},
      {"'|10 '|01", 10, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "j a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(language->ReplaceRes(c.text, c.count, c.values), c.expected) << c.text;
  }
  EXPECT_THROW(language->ReplaceRes("'|01'|02", 2, {"only one"}), Error);
  EXPECT_THROW(language->ReplaceRes("x", -1, {}), Error);

  std::vector<Variant> args = {Variant("['|01] '|02"), Variant(int16_t{2}), Variant(int32_t{3}),
                               Variant("人")};
  EXPECT_EQ(CreateObject(kLanguageProgId)->Invoke("ReplaceRes", args), Variant("[3] 人"));
}

}  // namespace
}  // namespace tally::hostkit
