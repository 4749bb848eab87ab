// The checks both generators run before filling a template: total columns against the
// format.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "template/template_checks.h"

namespace tally::tmpl {
namespace {

// A total's braces must hold the letters of a column the format has: .xls ends at IV,
// .xlsx at XFD; letter case does not matter, anything else is no column.
TEST(TotalColumns, OnlyColumnsOfTheFormatAreAccepted) {
  const std::vector<std::tuple<std::string, int32_t, int32_t>> cases = {
      // letters, column, refused in .xls / .xlsx (1 = refused in .xls only, 2 = in both)
      {"A", 1, 0},
      {"j", 10, 0},
      {"IV", 256, 0},
      {"IW", 257, 1},
      {"XFD", 16384, 1},
      {"XFE", 16385, 2},
      {"ZZZZ", 0, 2},
      {"A1", 0, 2},
      {"總", 0, 2},
      // An absolute column is that column: the sum formula takes "$J" as written.
      {"$J", 0, 0},
      {"$IW", 0, 1},
      {"$$J", 0, 2},
      {"$", 0, 2},
  };
  for (const auto& [letters, column, refused] : cases) {
    SCOPED_TRACE(letters);
    EXPECT_EQ(ColumnOfLetters(letters), column);
    const std::vector<TemplateTotal> totals{{8, 4, letters}};
    EXPECT_EQ(BadTotalColumns(totals, 256, 1028).size(), refused >= 1 ? 1u : 0u);
    EXPECT_EQ(BadTotalColumns(totals, 16384, 1028).size(), refused == 2 ? 1u : 0u);
  }
  const std::vector<TemplateTotal> bad{{8, 4, "ZZZZ"}};
  EXPECT_EQ(BadTotalColumns(bad, 256, 2052)[0],
            "模版的合计单元格 D8 {ZZZZ} 没有指向此格式可用的列（A 到 IV），无法输出。\n"
            "合计单元格的大括号内须是一个列字母，例如 {J}。");
}

}  // namespace
}  // namespace tally::tmpl
