// The text rules of the template format: field and total cells, captions, expressions and
// column letters.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "automation/error.h"
#include "template/template_format.h"

namespace tally::tmpl {
namespace {

TEST(TemplateText, FieldCellNeedsAnOpeningAndAClosingBracketAnywhere) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"[工號]", true},       {"［工號］", true}, {"[工號］", true}, {"]x[", true},
      {"工號：[工號]", true}, {"[工號", false},   {"工號]", false},  {"", false},
      {"{J}", false},         {"［", false},      {"(a)", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(IsFieldCell(text), expected) << text;
  }
}

TEST(TemplateText, HeaderCaptionDropsTheFirstAndLastCharacter) {
  EXPECT_EQ(HeaderCaption("[工號]"), "工號");
  EXPECT_EQ(HeaderCaption("［工號］"), "工號");  // three-byte brackets
  EXPECT_EQ(HeaderCaption("工號：[工號]"), "號：[工號");
  EXPECT_EQ(HeaderCaption("[]"), "");
  EXPECT_EQ(HeaderCaption("x"), "");
}

TEST(TemplateText, TotalCellsNeedPlainBracesAroundSomething) {
  EXPECT_EQ(TotalReference("{J}"), "J");
  EXPECT_EQ(TotalReference("{$J}"), "$J");
  EXPECT_EQ(TotalReference("{}"), "");
  EXPECT_EQ(TotalReference("｛J｝"), "");
  EXPECT_EQ(TotalReference("{J} "), "");
  EXPECT_EQ(TotalReference("{"), "");
}

TEST(TemplateText, BracketWalkReplacesKnownCaptionsAndKeepsTheBrackets) {
  const std::map<std::string, std::string> catalogue = {
      {"出勤天數", "AttDays"}, {"加班天數", "OTDays"}, {"上班1", "OnDuty1"}};
  std::vector<std::string> asked;
  auto resolve = [&](const std::string& caption) {
    asked.push_back(caption);
    auto found = catalogue.find(caption);
    return found == catalogue.end() ? std::string() : found->second;
  };
  EXPECT_EQ(ExpandExpression("[出勤天數]+[加班天數]", resolve), "[AttDays]+[OTDays]");
  EXPECT_EQ(asked, (std::vector<std::string>{"出勤天數", "加班天數"}));

  asked.clear();  // the same caption twice: both replaced at the first lookup
  EXPECT_EQ(ExpandExpression("[出勤天數]*2+[出勤天數]", resolve), "[AttDays]*2+[AttDays]");
  EXPECT_EQ(asked.size(), 2u);

  // Unknown captions stay as written; full-width brackets stay in the expression.
  EXPECT_EQ(ExpandExpression("[無此欄]+1", resolve), "[無此欄]+1");
  EXPECT_EQ(ExpandExpression("［上班1］", resolve), "［OnDuty1］");
  // An empty caption is passed over; a closing bracket before any opening one is not a caption.
  asked.clear();
  EXPECT_EQ(ExpandExpression("][]+[上班1]", resolve), "][]+[OnDuty1]");
  EXPECT_EQ(asked, (std::vector<std::string>{"上班1"}));
}

// Every column has letters of its own, up to the widest format; no number stands for a
// column it is not.
TEST(TemplateText, AbsoluteColumnLettersForEveryColumn) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {1, "$A"},    {2, "$B"},    {26, "$Z"},    {27, "$AA"},     {52, "$AZ"}, {53, "$BA"},
      {69, "$BQ"},  {70, "$BR"},  {71, "$BS"},   {72, "$BT"},     {73, "$BU"}, {255, "$IU"},
      {256, "$IV"}, {702, "$ZZ"}, {703, "$AAA"}, {16384, "$XFD"},
  };
  for (const auto& [column, letters] : cases) EXPECT_EQ(AbsoluteColumnLetters(column), letters);
  for (const int32_t notAColumn : {0, -3, 16385}) {
    EXPECT_THROW(AbsoluteColumnLetters(notAColumn), Error) << notAColumn;
  }
}

}  // namespace
}  // namespace tally::tmpl
