#pragma once
// The language of the user interface for this process, as every layer needs it: the message
// tables pick their version by it, the settings files their legacy code page.

#include <cstdint>

namespace tally {

inline constexpr int16_t kTraditionalChinese = 1028;
inline constexpr int16_t kSimplifiedChinese = 2052;

// From TALLY_UI_LANG (1028 or 2052) when set, else LC_ALL / LC_MESSAGES / LANG (zh_TW, zh_HK,
// zh_MO: 1028; zh_CN, zh_SG: 2052), else 1028.
int16_t InterfaceLanguage();

}  // namespace tally
