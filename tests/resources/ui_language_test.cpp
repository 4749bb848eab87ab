// The version in effect follows the user-interface language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "resources/message_table.h"

namespace tally::res {
namespace {

// Sets or clears the locale variables for one case and puts them back afterwards.
class ScopedEnvironment {
 public:
  // Saves all four variables and clears them, so that a case starts from none and the locale of
  // the machine running the test can't decide the result.
  ScopedEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The value is copied into a string before unsetenv, because the pointer from getenv may not
      // outlive a change to the environment. An empty optional records "was not set", which
      // differs from an empty value.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  // Restores by position: saved_[i] belongs to kNames[i]. A variable that was unset before is
  // removed again, not left behind as an empty string.
  ~ScopedEnvironment() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  // Null leaves the variable as the constructor left it, unset. An empty string is really set,
  // which the row with LC_ALL "" needs: it expects LC_MESSAGES to decide.
  void Set(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
  }

  // The constructor and destructor both walk this array, so a variable added here is saved,
  // cleared and restored without further change.
  static constexpr const char* kNames[] = {"TALLY_UI_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};

 private:
  std::vector<std::optional<std::string>> saved_;
};

// A null pointer means that the variable stays unset for the case.
struct Case {
  const char* tallyUiLang;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  int16_t expected;
};

TEST(UiLanguage, FollowsTheLocaleAndTheSetting) {
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, kTraditional},
      {nullptr, nullptr, nullptr, "zh_TW.UTF-8", kTraditional},
      {nullptr, nullptr, nullptr, "zh_HK.UTF-8", kTraditional},
      {nullptr, nullptr, nullptr, "zh_MO", kTraditional},
      {nullptr, nullptr, nullptr, "zh_CN.UTF-8", kSimplified},
      {nullptr, nullptr, nullptr, "zh_SG.GB2312", kSimplified},
      {nullptr, nullptr, nullptr, "zh_CN@stroke", kSimplified},
      {nullptr, nullptr, nullptr, "zh-cn", kSimplified},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", kTraditional},
      {nullptr, nullptr, nullptr, "C", kTraditional},
      {nullptr, nullptr, nullptr, "zh", kTraditional},
      // LC_ALL overrides LC_MESSAGES, which overrides LANG.
      {nullptr, "zh_CN.UTF-8", "zh_TW.UTF-8", "zh_TW.UTF-8", kSimplified},
      {nullptr, nullptr, "zh_CN.UTF-8", "zh_TW.UTF-8", kSimplified},
      {nullptr, "zh_TW.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", kTraditional},
      {nullptr, "", "zh_CN.UTF-8", "zh_TW.UTF-8", kSimplified},
      {nullptr, "en_GB.UTF-8", "zh_CN.UTF-8", nullptr, kTraditional},
      // The setting chooses a version outright.
      {"2052", nullptr, nullptr, "en_US.UTF-8", kSimplified},
      {"1028", nullptr, nullptr, "en_US.UTF-8", kTraditional},
      {"2052", nullptr, nullptr, nullptr, kSimplified},
      {"2052", "zh_TW.UTF-8", nullptr, nullptr, kSimplified},
      {"1028", nullptr, nullptr, "zh_CN.UTF-8", kTraditional},
      // A setting that names neither version is ignored.
      {"1033", nullptr, nullptr, "zh_CN.UTF-8", kSimplified},
      {"", nullptr, nullptr, "zh_CN.UTF-8", kSimplified},
      {"zh_CN", nullptr, nullptr, nullptr, kTraditional},
  };
  for (const Case& c : cases) {
    // Built anew for each row and destroyed at the end of it, so no value carries over into the
    // next row.
    ScopedEnvironment env;
    env.Set("TALLY_UI_LANG", c.tallyUiLang);
    env.Set("LC_ALL", c.lcAll);
    env.Set("LC_MESSAGES", c.lcMessages);
    env.Set("LANG", c.lang);
    // The environment must be read afresh on each call. The first row expects kTraditional and the
    // fifth kSimplified within one process, so an answer remembered from the first call would
    // fail.
    EXPECT_EQ(UiLanguage(), c.expected)
        << "TALLY_UI_LANG=" << (c.tallyUiLang ? c.tallyUiLang : "(unset)")
        << " LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
        << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
        << " LANG=" << (c.lang ? c.lang : "(unset)");
  }
}

}  // namespace
}  // namespace tally::res
