// Conversions of automation values with the classic runtime's rules.
#include "automation/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "automation/calendar.h"
#include "automation/error.h"
#include "tests/automation/variant_printer.h"

namespace tally {
namespace {

int32_t ErrorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

int32_t ErrorNumberOf(const std::function<void()>& action);

TEST(IsNumericText, FollowsTheRuntimeTest) {
  struct Case {
    const char* text;
    bool numeric;
  };
  const Case cases[] = {
      {"0", true},
      {"42", true},
      {"-7", true},
      {"+7", true},
      {" 12 ", true},
      {"\t3.5\t", true},
      {"3.", true},
      {".5", true},
      {"1e3", true},
      {"1E-3", true},
      {"2.5e+10", true},
      {"1D2", true},
      {"\xE3\x80\x80"
       "8",
       true},
      {"", false},
      {" ", false},
      {"abc", false},
      {"12a", false},
      {"1 2", false},
      {"--1", false},
      {".", false},
      {"e5", false},
      {"1e", false},
      {"1e+", false},
      {"+", false},
      {"0x10", false},
      {"1.2.3", false},
      {"NaN", false},
      {"inf", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNumericText(c.text), c.numeric) << "'" << c.text << "'";
    // The conversion agrees with the test: what is numeric converts, the rest is a mismatch.
    EXPECT_EQ(ErrorNumberOf([&] { Variant(c.text).ToDouble(); }),
              c.numeric ? 0 : errc::kTypeMismatch)
        << "'" << c.text << "'";
  }
}

TEST(Trim, RemovesBlanksIncludingIdeographicSpace) {
  EXPECT_EQ(Trim("  a b \t"), "a b");
  EXPECT_EQ(Trim("\xE3\x80\x80王\xE3\x80\x80 "), "王");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(RoundHalfEven, RoundsTiesToEven) {
  const std::pair<double, double> cases[] = {
      {0.5, 0},   {1.5, 2}, {2.5, 2}, {3.5, 4},   {-0.5, -0}, {-1.5, -2},
      {-2.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}, {7.0, 7},   {32767.5, 32768},
  };
  for (auto [in, out] : cases) EXPECT_EQ(RoundHalfEven(in), out) << in;
}

TEST(VariantToInt16, RoundsHalfEvenAndChecksRange) {
  struct Case {
    Variant value;
    int16_t expected;
  };
  const Case cases[] = {
      {Variant(2.5), 2},
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(32767.0), 32767},
      {Variant(-32768.0), -32768},
      {Variant(32767.4), 32767},
      {Variant("32767"), 32767},
      {Variant(" 12 "), 12},
      {Variant("2.5"), 2},
      {Variant(true), -1},
      {Variant(), 0},
      {Variant(int32_t{-5}), -5},
      {Variant(Date{1.5}), 2},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].value.ToInt16(), cases[i].expected) << "case " << i;
  }
}

TEST(VariantToInt16, OverflowAndMismatchCarryTheRuntimeNumbers) {
  EXPECT_EQ(ErrorNumberOf([] { Variant(32768.0).ToInt16(); }), errc::kOverflow);
  EXPECT_EQ(ErrorNumberOf([] { Variant(32767.5).ToInt16(); }), errc::kOverflow);
  EXPECT_EQ(ErrorNumberOf([] { Variant(-32768.5).ToInt16(); }), 0);  // rounds to -32768
  EXPECT_EQ(ErrorNumberOf([] { Variant(-32769.0).ToInt16(); }), errc::kOverflow);
  EXPECT_EQ(ErrorNumberOf([] { Variant(int32_t{40000}).ToInt16(); }), errc::kOverflow);
  EXPECT_EQ(ErrorNumberOf([] { Variant("32768").ToInt16(); }), errc::kOverflow);
  EXPECT_EQ(ErrorNumberOf([] { Variant(std::nan("")).ToInt16(); }), errc::kOverflow);
  EXPECT_EQ(ErrorNumberOf([] { Variant("abc").ToInt16(); }), errc::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { Variant("").ToInt16(); }), errc::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { Variant(Null{}).ToInt16(); }), 94);
  EXPECT_EQ(ErrorNumberOf([] { Variant("1e999").ToInt16(); }), errc::kOverflow);
}

TEST(VariantToInt32, UsesThe32BitRange) {
  EXPECT_EQ(Variant(45317.5).ToInt32(), 45318);
  EXPECT_EQ(Variant(2147483647.0).ToInt32(), 2147483647);
  EXPECT_EQ(ErrorNumberOf([] { Variant(2147483648.0).ToInt32(); }), errc::kOverflow);
  EXPECT_EQ(Variant("-2147483648").ToInt32(), std::numeric_limits<int32_t>::min());
}

TEST(VariantToText, WritesNumbersInShortestFormAndDatesInIsoForm) {
  struct Case {
    Variant value;
    const char* text;
  };
  const Case cases[] = {
      {Variant(), ""},
      {Variant(Null{}), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(int16_t{-12}), "-12"},
      {Variant(int32_t{45317}), "45317"},
      {Variant(2.5), "2.5"},
      {Variant(10.0), "10"},
      {Variant(-0.0), "0"},
      {Variant(100000.0), "100000"},
      {Variant(0.1 + 0.2), "0.3"},
      {Variant(1.0 / 3.0), "0.333333333333333"},
      {Variant(123456789012345.0), "123456789012345"},
      {Variant(1e15), "1E+15"},
      {Variant(1.5e-7), "1.5E-07"},
      {Variant(0.0001), "0.0001"},
      {Variant(-7.25), "-7.25"},
      {Variant(Date{45317.0}), "2024-01-26"},
      {Variant(Date{45317.4375}), "2024-01-26 10:30:00"},
      {Variant("as is "), "as is "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.ToText(), c.text);
}

TEST(VariantToDouble, ParsesNumericTextWithoutLocale) {
  EXPECT_EQ(Variant(" -2.5e1 ").ToDouble(), -25.0);
  EXPECT_EQ(Variant("+.5").ToDouble(), 0.5);
  EXPECT_EQ(Variant("3.").ToDouble(), 3.0);
  EXPECT_EQ(Variant("1d2").ToDouble(), 100.0);
  EXPECT_EQ(Variant("1e-400").ToDouble(), 0.0);
  EXPECT_EQ(Variant(Date{45317.5}).ToDouble(), 45317.5);
  EXPECT_EQ(Variant().ToDouble(), 0.0);
  EXPECT_EQ(Variant(true).ToDouble(), -1.0);
  EXPECT_EQ(ErrorNumberOf([] { Variant("7 hours").ToDouble(); }), errc::kTypeMismatch);
}

TEST(VariantToBool, AcceptsWordsAndNumbers) {
  EXPECT_TRUE(Variant("TRUE").ToBool());
  EXPECT_FALSE(Variant(" false ").ToBool());
  EXPECT_TRUE(Variant("-1").ToBool());
  EXPECT_FALSE(Variant(0.0).ToBool());
  EXPECT_TRUE(Variant(int32_t{3}).ToBool());
  EXPECT_EQ(ErrorNumberOf([] { Variant("yes").ToBool(); }), errc::kTypeMismatch);
}

TEST(VariantToDate, ReadsDateTextAndSerials) {
  EXPECT_EQ(Variant("2024-01-26").ToDate(), (Date{45317.0}));
  EXPECT_EQ(Variant(45317.25).ToDate(), (Date{45317.25}));
  EXPECT_EQ(ErrorNumberOf([] { Variant("26.01.2024").ToDate(); }), errc::kTypeMismatch);
}

TEST(VariantAccess, DirectAccessChecksTheType) {
  EXPECT_EQ(Variant("x").Text(), "x");
  EXPECT_EQ(Variant(1.5).Double(), 1.5);
  EXPECT_EQ(ErrorNumberOf([] { Variant(int32_t{1}).Text(); }), errc::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { Variant(int32_t{1}).Double(); }), errc::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([] { Variant(1.0).ToObject(); }), errc::kObjectRequired);
  EXPECT_TRUE(Variant(Date{1}).IsNumeric());
  EXPECT_FALSE(Variant("1").IsNumeric());
  EXPECT_EQ(Variant("a"), Variant(std::string("a")));
  EXPECT_NE(Variant(int16_t{1}), Variant(int32_t{1}));
}

TEST(ErrorReport, JoinsNumberAndDescription) {
  const Error e(13, "Type mismatch");
  EXPECT_EQ(e.Report(), "13:Type mismatch");
  EXPECT_EQ(e.Report(","), "13,Type mismatch");
  EXPECT_STREQ(e.what(), "13:Type mismatch");
}

}  // namespace
}  // namespace tally
