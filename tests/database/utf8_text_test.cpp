// Text from the database made well-formed: each ill-formed part becomes one U+FFFD.
#include <gtest/gtest.h>

#include "database/utf8_text.h"

namespace tally::db {
namespace {

TEST(RepairUtf8, IllFormedSequencesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain 王小明", "plain 王小明"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBE\xEF\xBF\xBF"},  // noncharacters are well-formed
      {"a\xFF"
       "b",
       "a" + r + "b"},                      // a byte that never starts one
      {"\xC0\xAF", r + r},                  // overlong '/'
      {"\xE0\x80\xAF", r + r + r},          // overlong, three bytes
      {"\xED\xA0\x80", r + r + r},          // encoded surrogate U+D800
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xF5\x80", r + r},
      {"ab\xE4\xB8", "ab" + r},  // cut short at the end
      {"\xE4\xB8"
       "x",
       r + "x"},  // cut short before another character
      {"\x80", r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    RepairUtf8(text);
    EXPECT_EQ(text, c.out);
    EXPECT_TRUE(IsWellFormedUtf8(text));
  }
  EXPECT_FALSE(IsWellFormedUtf8("\xED\xBF\xBF"));
}

}  // namespace
}  // namespace tally::db
