#include <cstdlib>
#include <string>
#include <string_view>

#include "automation/ascii_case.h"
#include "automation/interface_language.h"

namespace tally {
namespace {

constexpr int16_t kTraditional = kTraditionalChinese;
constexpr int16_t kSimplified = kSimplifiedChinese;

// Reads a locale name such as zh_TW.UTF-8, zh-HK, zh_Hant_TW or zh_CN@stroke; 0 when it names
// no Chinese variant.
int16_t LanguageOfLocale(std::string_view locale) {
  std::string name = Lowered(locale.substr(0, locale.find_first_of(".@")));
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  if (name != "zh" && name.rfind("zh_", 0) != 0) return 0;
  for (size_t start = 3; start < name.size();) {
    size_t end = name.find('_', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "tw" || part == "hk" || part == "mo" || part == "hant") return kTraditional;
    if (part == "cn" || part == "sg" || part == "hans") return kSimplified;
    start = end + 1;
  }
  return 0;
}

}  // namespace

int16_t InterfaceLanguage() {
  if (const char* forced = std::getenv("TALLY_UI_LANG")) {
    std::string value(forced);
    if (value == "1028") return kTraditional;
    if (value == "2052") return kSimplified;
  }
  // The first of these that is set names the user-interface language, as for messages.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    int16_t language = LanguageOfLocale(value);
    return language != 0 ? language : kTraditional;
  }
  return kTraditional;
}

}  // namespace tally
