// Both message tables of both deliverables, every number in both versions, against texts
// typed here from the published message list.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "automation/error.h"
#include "resources/message_table.h"

namespace tally::res {
namespace {

// The expected texts are typed here as traditional and simplified pairs, keyed by message number,
// in one map for each deliverable. A Deliverable ties such a map to the lookup function it
// describes, and the parameterised suite runs the same checks on both. Those checks go both ways:
// each listed number must give its text, and no other number in the probed range may exist. They
// also fix what a missing number and an unlisted language do. The two plain tests at the end
// compare the deliverables with each other and scan the texts for line breaks.
struct Expected {
  std::string traditional;
  std::string simplified;
};

// Numbers whose text is the same in both versions are given once.
Expected Same(const char* text) {
  // One literal fills both members, so an entry made this way also states that the two versions do
  // not differ.
  return {text, text};
}

// The map is a function-local static, built on the first call and kept until the program ends. The
// pointer that a Deliverable takes to it therefore stays valid for the whole run.
const std::map<int16_t, Expected>& MonthlyExpected() {
  static const std::map<int16_t, Expected> table = {
      {101, Same("提示信息")},
      {102, {"結束", "结束"}},
      {103, {"行基準點", "行基准点"}},
      {104, Same("是")},
      {105, Same("月")},
      {106, Same("日")},
      {107, Same("用")},
      {108, {"補班", "补班"}},
      {1000, Same("年份")},
      {1001, Same("月份")},
      {1002, {"工號", "工号"}},
      {1003, Same("姓名")},
      {1004, Same("日期")},
      {1005, Same("至")},
      {1006, {"確定", "确定"}},
      {1007, Same("退出")},
      {1011,
       {"輸入非法字符，系統將使用第一個模版輸出，確認嗎?",
        "输入非法字符，系统将使用第一个模版输出，确认吗?"}},
      {1012, {"沒有選擇合適的模版，輸出被用戶中止", "没有选择合适的模版，输出被用户中止"}},
      {1013, {"考勤月報表輸出成功！本次共輸出人數：", "考勤月报表输出成功！本次共输出人数："}},
      {1014, {"考勤月報表輸出失敗！", "考勤月报表输出失败！"}},
      {1015, {"考勤月報表", "考勤月报表"}},
      {1016, {"共選中人數：", "共选中人数："}},
      {1017, {"人數：", "人数："}},
      {1018,
       {"您已選取['|01]人的信息進行輸出，正在處理中……",
        "您已选取['|01]人的信息进行输出，正在处理中……"}},
      {1020,
       {"系統檢測到有多個模版文件，請輸入數字鍵選擇模版：",
        "系统检测到有多个模版文件，请输入数字键选择模版："}},
      {1021, {"選擇模版……", "选择模版……"}},
      {1022, {"請選擇人員,再輸出考勤月報表！", "请选择人员,再输出考勤月报表！"}},
      {1023, {"請選擇年份與月份！", "请选择年份与月份！"}},
      {1024,
       {"\\..\\Model 文件夾中沒有可用的模版文件，請先設計模版文件再輸出！'|01"
        "模版文件是以[考勤月報表]開頭的Excel文件，裏面有報表格式。",
        "\\..\\Model 文件夹中没有可用的模版文件，请先设计模版文件再输出！'|01"
        "模版文件是以[考勤月报表]开头的Excel文件，里面有报表格式。"}},
      {1025,
       {"報表模版文件不存在，請按以下路徑及文件名先創建文件，再使用此功能！",
        "报表模版文件不存在，请按以下路径及文件名先创建文件，再使用此功能！"}},
      {1026, {"模版沒有行結束標誌，無法輸出。", "模版没有行结束标志，无法输出。"}},
      {1027, {"行結束標誌是：'結束'兩個字", "行结束标志是：'结束'两个字"}},
      {1028, {"模版沒有列結束標誌，無法輸出。", "模版没有列结束标志，无法输出。"}},
      {1029, {"列結束標誌是：'結束'兩個字", "列结束标志是：'结束'两个字"}},
      {1030, {"模版沒有可用的欄位。", "模版没有可用的字段。"}},
      {1031, {"字段必須以'['、']'括起來。", "字段必须以'['、']'括起来。"}},
      {1032, {"沒有紀錄可輸出！", "没有纪录可输出！"}},
      {1033, Same("模版")},
      {1034, {"請選擇人員再進行輸出！", "请选择人员再进行输出！"}},
  };
  return table;
}

// Numbers are shared with the monthly map but not their meaning, so an entry can't be copied
// across without checking. For example, 1033 is the template caption there and a refusal here.
// Number 1040 has to stay out of both maps, because the missing-number test asks for it.
const std::map<int16_t, Expected>& SummaryExpected() {
  static const std::map<int16_t, Expected> table = {
      {101, {"提示資訊", "提示信息"}},
      {102, {"標題", "标题"}},
      {103, Same("年")},
      {104, Same("月")},
      {1000, Same("年份")},
      {1001, Same("月份")},
      {1002, {"工號", "工号"}},
      {1003, Same("姓名")},
      {1004, Same("日期")},
      {1006, {"确定", "確定"}},  // each version holds the other script's form
      {1007, Same("退出")},
      {1008, {"無資訊記錄", "无信息记录"}},
      {1011,
       {"輸入非法字元，系統將使用第一個模版輸出，確認嗎?",
        "输入非法字符，系统将使用第一个模版输出，确认吗?"}},
      {1012, {"沒有選擇合適的模版，輸出被用戶中止", "没有选择合适的模版，输出被用户中止"}},
      {1013, {"報表輸出成功！本次共輸出人數：", "报表输出成功！本次共输出人数："}},
      {1014, {"報表輸出失敗！", "报表输出失败！"}},
      {1016, {"共選中人數：", "共选中人数："}},
      {1017, {"人數：", "人数："}},
      {1018,
       {"您已選取['|01]人的資訊進行輸出，正在處理中……",
        "您已选取['|01]人的信息进行输出，正在处理中……"}},
      {1020,
       {"系統檢測到有多個模版文件，請輸入數位鍵選擇模版：",
        "系统检测到有多个模版文件，请输入数字键选择模版："}},
      {1021, {"選擇模版……", "选择模版……"}},
      {1022, {"請選擇人員,再輸出報表！", "请选择人员,再输出报表！"}},
      {1023, {"請選擇年份與月份！", "请选择年份与月份！"}},
      {1024,
       {"\\..\\Model 文件夾中沒有可用的模版文件，請先設計模版文件再輸出！'|01"
        "模版文件是以\"'|02\"開頭的Excel文件，裏面有報表格式。",
        "\\..\\Model 文件夹中没有可用的模版文件，请先设计模版文件再输出！'|01"
        "模版文件是以“'|02”开头的Excel文件，里面有报表格式。"}},
      {1025,
       {"報表模版文件不存在，請按以下路徑及檔案名先創建文件，再使用此功能！",
        "报表模版文件不存在，请按以下路径及文件名先创建文件，再使用此功能！"}},
      {1026, {"結束", "结束"}},
      {1027, {"行基準點", "行基准点"}},
      {1029, {"模版沒有行結束標誌，無法輸出。", "模版没有行结束标志，无法输出。"}},
      {1030, {"行結束標誌是：'結束'兩個字", "行结束标志是：'结束'两个字"}},
      {1031, {"模版沒有列結束標誌，無法輸出。", "模版没有列结束标志，无法输出。"}},
      {1032, {"列結束標誌是：'結束'兩個字", "列结束标志是：'结束'两个字"}},
      {1033, {"模版沒有可用的欄位。", "模版没有可用的字段。"}},
      {1034, {"欄位必須以'['、']'括起來。", "字段必须以'['、']'括起来。"}},
      {1035, {"沒有記錄可輸出！", "没有记录可输出！"}},
      {1036, Same("模版")},
      {1038,
       {"文件或路徑找不到.'|01模版文件：'|02 生成的新文件：'|03",
        "文件或路径找不到.'|01模版文件：'|02 '生成的新文件：'|03"}},
      {1039, {"工資明細報表", "工资明细报表"}},
      {1041, {"薪資類別：", "薪资类别："}},
  };
  return table;
}

using Lookup = const MessageTable& (*)(int16_t);

// The lookup is a plain function pointer and the map is borrowed, so copying a Deliverable into
// the test parameters is cheap and owns nothing.
struct Deliverable {
  // Becomes part of the generated test name, where GoogleTest accepts letters, digits and
  // underscores only.
  const char* name;
  Lookup lookup;
  const std::map<int16_t, Expected>* expected;
};

class MessageTables : public ::testing::TestWithParam<Deliverable> {};

// Walks from the expected map to the table, so it finds missing or changed texts. A surplus number
// in the table goes unnoticed here and is caught by HoldsNoOtherNumber.
TEST_P(MessageTables, EveryNumberHasItsTextInBothVersions) {
  const Deliverable& d = GetParam();
  const MessageTable& traditional = d.lookup(kTraditional);
  const MessageTable& simplified = d.lookup(kSimplified);
  EXPECT_EQ(traditional.Language(), kTraditional);
  EXPECT_EQ(simplified.Language(), kSimplified);
  for (const auto& [number, texts] : *d.expected) {
    SCOPED_TRACE(std::string(d.name) + " " + std::to_string(number));
    // Text throws for an absent number, so presence is asserted first. A failed assertion ends the
    // test at that number, and the later ones are then not compared.
    ASSERT_TRUE(traditional.Has(number));
    ASSERT_TRUE(simplified.Has(number));
    EXPECT_EQ(traditional.Text(number), texts.traditional);
    EXPECT_EQ(simplified.Text(number), texts.simplified);
  }
}

TEST_P(MessageTables, HoldsNoOtherNumber) {
  const Deliverable& d = GetParam();
  for (int16_t language : {kTraditional, kSimplified}) {
    const MessageTable& table = d.lookup(language);
    // Starts below zero and runs well past the highest listed number, 1041. The counter is an int,
    // and each value up to 3000 fits the int16_t it is cast to.
    for (int number = -1; number <= 3000; ++number) {
      bool listed = d.expected->count(static_cast<int16_t>(number)) != 0;
      // Comparing the two answers for equality catches both faults: a number in the table but not
      // in the map, and one in the map but not in the table.
      EXPECT_EQ(table.Has(static_cast<int16_t>(number)), listed)
          << d.name << " " << language << " " << number;
    }
  }
}

TEST_P(MessageTables, MissingNumberIsErrorNamingIt) {
  const Deliverable& d = GetParam();
  try {
    // 1040 falls in the gap between 1039 and 1041 of the summary list and lies above 1034, the
    // last monthly number, so one value serves both deliverables.
    d.lookup(kTraditional).Text(1040);
    FAIL() << "no error for a missing number";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errc::kSubscriptOutOfRange);
    // The number must appear in the description, since the error number alone does not tell which
    // text was asked for.
    EXPECT_NE(e.Description().find("1040"), std::string::npos) << e.Description();
  }
}

// Compares addresses, not texts: an unlisted language must return the very table that kTraditional
// returns. A lookup that built an equal copy for each call would fail.
TEST_P(MessageTables, OtherLanguagesGetTheTraditionalVersion) {
  const Deliverable& d = GetParam();
  EXPECT_EQ(&d.lookup(1033), &d.lookup(kTraditional));
  EXPECT_EQ(&d.lookup(0), &d.lookup(kTraditional));
}

// The lambda turns the deliverable's name into the test suffix, so a failure shows at once which
// table it concerns.
INSTANTIATE_TEST_SUITE_P(
    BothDeliverables, MessageTables,
    ::testing::Values(Deliverable{"Tallymonth", &MonthlyMessages, &MonthlyExpected()},
                      Deliverable{"Tallysum", &SummaryMessages, &SummaryExpected()}),
    [](const auto& info) { return std::string(info.param.name); });

// The plain tests run once, under the bare suite name. The parameterised ones carry the
// BothDeliverables prefix, so the two groups do not clash.
TEST(MessageTables, NumbersMeanDifferentThingsInEachDeliverable) {
  EXPECT_EQ(MonthlyMessages(kTraditional).Text(1026), "模版沒有行結束標誌，無法輸出。");
  EXPECT_EQ(SummaryMessages(kTraditional).Text(1026), "結束");
  // Number 101 is 提示信息 in both monthly versions. The summary has that text in its simplified
  // version only, and 提示資訊 in its traditional one, hence one equality and one inequality.
  EXPECT_EQ(MonthlyMessages(kTraditional).Text(101), SummaryMessages(kSimplified).Text(101));
  EXPECT_NE(MonthlyMessages(kTraditional).Text(101), SummaryMessages(kTraditional).Text(101));
}

// A message of two lines is put together by its user: the template scan joins texts 1026 and 1027
// with its own line break. A break inside a text would add a line there.
TEST(MessageTables, TextsHoldNoLineBreaks) {
  for (Lookup lookup : {&MonthlyMessages, &SummaryMessages}) {
    for (int16_t language : {kTraditional, kSimplified}) {
      const MessageTable& table = lookup(language);
      for (int number = 0; number <= 3000; ++number) {
        // Most numbers in the range are absent, and Text would throw for them.
        if (!table.Has(static_cast<int16_t>(number))) continue;
        EXPECT_EQ(table.Text(static_cast<int16_t>(number)).find_first_of("\r\n"), std::string::npos)
            << number;
      }
    }
  }
}

}  // namespace
}  // namespace tally::res
