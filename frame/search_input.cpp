/*
 * Looks for an embedded NUL in both search texts and words the refusal in simplified or, for every
 * other language, traditional Chinese.
 */
#include "frame/search_input.h"

#include "resources/message_table.h"

namespace tally::frame {

std::optional<std::string> UnusableSearchInput(const std::string& number, const std::string& name,
                                               int16_t language) {
  const bool inNumber = number.find('\0') != std::string::npos;
  const bool inName = name.find('\0') != std::string::npos;
  if (!inNumber && !inName) return std::nullopt;
  if (language == res::kSimplified) {
    // When both texts hold a NUL, only the number box is named; the name box is reported on the
    // next attempt.
    const std::string box = inNumber ? "工号" : "姓名";
    return box +
           "搜索文字含有数据库无法接受的空字符（U+0000），未进行搜索。请删除该字符后再按 "
           "Enter。";
  }
  const std::string box = inNumber ? "工號" : "姓名";
  return box +
         "搜尋文字含有資料庫無法接受的空字元（U+0000），未進行搜尋。請刪除該字元後再按 "
         "Enter。";
}

}  // namespace tally::frame
