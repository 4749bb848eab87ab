#pragma once
// Message tables: every text and marker word of a plug-in, by number, in traditional
// (1028) and simplified (2052) Chinese.

#include <cstdint>
#include <map>
#include <string>

namespace tally::res {

inline constexpr int16_t kTraditional = 1028;
inline constexpr int16_t kSimplified = 2052;

class MessageTable {
 public:
  MessageTable(int16_t language, std::map<int16_t, std::string> texts);
  int16_t Language() const { return language_; }
  // Error 9 (naming the number) when the table has no such message.
  const std::string& Text(int16_t number) const;
  bool Has(int16_t number) const;

 private:
  int16_t language_;
  std::map<int16_t, std::string> texts_;
};

// The version in effect for this process: from TALLY_UI_LANG (1028 or 2052) when set,
// else LC_ALL / LC_MESSAGES / LANG (zh_TW, zh_HK, zh_MO: 1028; zh_CN, zh_SG: 2052), else 1028.
int16_t UiLanguage();

// Each deliverable links only its own table (tally_messages_monthly / tally_messages_summary).
const MessageTable& MonthlyMessages(int16_t language);
const MessageTable& SummaryMessages(int16_t language);

}  // namespace tally::res
