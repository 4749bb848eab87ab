// The launcher's option parser.

#include <gtest/gtest.h>

#include "host/options.h"

namespace tally::host {
namespace {

const OptionSpec kSpec{{"app", "date", "script"}, {"summary"}};

TEST(Options, ValuesFlagsAndPositionalWords) {
  Options options({"Tallymonth.KQ", "--app", "/a b", "--date=2024-05-17 10:30", "--summary",
                   "--script", "-", "extra"},
                  kSpec);
  EXPECT_EQ(options.Positional(), (std::vector<std::string>{"Tallymonth.KQ", "extra"}));
  EXPECT_EQ(options.Value("app"), "/a b");
  EXPECT_EQ(options.Value("date"), "2024-05-17 10:30");
  EXPECT_EQ(options.Required("script"), "-");
  EXPECT_TRUE(options.Has("summary"));
  EXPECT_FALSE(options.Has("help"));
  EXPECT_FALSE(options.Value("missing"));
  EXPECT_TRUE(Options({"-h"}, kSpec).Has("help"));
  EXPECT_TRUE(Options({"x", "--help"}, kSpec).Has("help"));
  // After "--" every word is positional.
  Options words({"--summary", "--", "--app", "-x", "-"}, kSpec);
  EXPECT_EQ(words.Positional(), (std::vector<std::string>{"--app", "-x", "-"}));
  EXPECT_FALSE(words.Has("app"));
}

TEST(Options, UsageErrorsNameTheOption) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--colour", "red"}, "unknown option --colour"},
      {{"--app"}, "option --app needs a value"},
      {{"--summary=yes"}, "option --summary takes no value"},
      {{"-x"}, "unknown option -x"},
  };
  for (const auto& [args, message] : cases) {
    try {
      Options options(args, kSpec);
      ADD_FAILURE() << "accepted " << message;
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
  try {
    Options(std::vector<std::string>{}, kSpec).Required("app");
    ADD_FAILURE() << "no error for a missing option";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "missing --app");
  }
}

}  // namespace
}  // namespace tally::host
