// The period from a base date, and PeriodSettings kept in the settings file.

#include "frame/period.h"

#include "automation/error.h"
#include "tests/frame/frame_fixture.h"

namespace tally::testing {
namespace {

using frame::PeriodSettings;

// The keys stand in the order begin month offset, end month offset, begin day, end day. {-1, 0,
// 26, 25} on a base in May therefore means 26 April to 25 May.
struct PeriodCase {
  const char* name;
  PeriodSettings keys;
  Date base;
  const char* begin;
  const char* end;
};

// The rows fix how the two ends differ. An end day past the month is cut to its last day, so 31 in
// April gives the 30th, but a start day is not cut, so 31 from 1 April gives 1 May and the period
// begins after it ends. Start day 1 ignores the end day: 15 still gives 30 April. A base other
// than the first shifts the start, so day 1 on 17 May begins on 17 May.
TEST(ComputePeriod, EdgeCases) {
  const auto d = [](int y, int m, int day) { return MakeDate(y, m, day); };
  const PeriodCase cases[] = {
      {"previous month 26th to 25th", {-1, 0, 26, 25}, d(2024, 5, 1), "2024-04-26", "2024-05-25"},
      {"same keys in June", {-1, 0, 26, 25}, d(2024, 6, 1), "2024-05-26", "2024-06-25"},
      {"defaults in a leap February", {0, 0, 1, 30}, d(2024, 2, 1), "2024-02-01", "2024-02-29"},
      {"start day 1 ends on the last day",
       {0, 0, 1, 15},
       d(2024, 4, 1),
       "2024-04-01",
       "2024-04-30"},
      {"end day past the month's end", {0, 0, 5, 31}, d(2024, 4, 1), "2024-04-05", "2024-04-30"},
      {"end day 0 is the last day", {0, 0, 5, 0}, d(2024, 4, 1), "2024-04-05", "2024-04-30"},
      {"across the year", {0, 1, 16, 15}, d(2024, 12, 1), "2024-12-16", "2025-01-15"},
      {"start day 31 in April runs into May",
       {0, 0, 31, 30},
       d(2024, 4, 1),
       "2024-05-01",
       "2024-04-30"},
      {"working date 17 May as base", {0, 0, 1, 30}, d(2024, 5, 17), "2024-05-17", "2024-06-01"},
      {"start month clamped", {1, 1, 1, 30}, d(2024, 1, 31), "2024-02-29", "2024-03-27"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto period = frame::ComputePeriod(c.base, c.keys);
    EXPECT_EQ(FormatIsoDate(period.begin), c.begin);
    EXPECT_EQ(FormatIsoDate(period.end), c.end);
  }
}

// This is the way back from dates to keys: whole months between the base's month and each end's
// month, plus the day numbers. The second case crosses the year, where December to January must
// count as 1 and not as -11.
TEST(SettingsFromPeriod, MonthDistancesAndDays) {
  const auto s =
      frame::SettingsFromPeriod(MakeDate(2024, 5, 1), MakeDate(2024, 4, 26), MakeDate(2024, 5, 25));
  EXPECT_EQ(s, (PeriodSettings{-1, 0, 26, 25}));
  const auto t = frame::SettingsFromPeriod(MakeDate(2024, 12, 1), MakeDate(2024, 12, 16),
                                           MakeDate(2025, 1, 15));
  EXPECT_EQ(t, (PeriodSettings{0, 1, 16, 15}));
}

// The settings section is named after the title in the language of the string table, so each
// character set has a section of its own.
class PeriodWindow : public FrameTest {
 protected:
  const std::string kTraditionalSection = "考勤月報表";
  const std::string kSimplifiedSection = "考勤月报表";
};

// A full round trip: stored keys shape the pickers at load, closing derives the keys from the
// pickers again, and reopening reads them back. With base 1 May, 26 April and 25 May turn back
// into -1, 0, 26 and 25.
TEST_F(PeriodWindow, SettingsAreReadAtLoadWrittenAtCloseAndReadAgain) {
  // The keys must be in place before Show, since the load is what reads them.
  SetIni(kTraditionalSection, "BeginDateFlag", "-1");
  SetIni(kTraditionalSection, "EndDateFlag", "0");
  SetIni(kTraditionalSection, "BeginDateValue", "26");
  SetIni(kTraditionalSection, "EndDateValue", "25");
  frame::KQ kq(NewModule());
  Show(kq, "AttenResult", D(2024, 5, 1));
  auto window = kq.Module().Window();
  EXPECT_EQ(window->TxtYear().Text(), "2024");
  EXPECT_EQ(window->TxtMonth().Text(), "5");
  EXPECT_EQ(Iso(window->dtpBeginDate().Value()), "2024-04-26");
  EXPECT_EQ(Iso(window->dtpEndDate().Value()), "2024-05-25");

  // Emptying the log here limits the comparison below to what Close writes.
  log->iniWrites.clear();
  window->Close();
  EXPECT_FALSE(window->IsLoaded());
  // Exactly these four values again, in the order they were read.
  using W = std::tuple<std::string, std::string, std::string>;
  const std::vector<W> expected{{kTraditionalSection, "BeginDateFlag", "-1"},
                                {kTraditionalSection, "EndDateFlag", "0"},
                                {kTraditionalSection, "BeginDateValue", "26"},
                                {kTraditionalSection, "EndDateValue", "25"}};
  EXPECT_EQ(log->iniWrites, expected);

  Show(kq, "AttenResult", D(2024, 5, 1));
  // Spinning the month moves the base to 1 June and applies the stored keys to it, which gives 26
  // May to 25 June.
  window->SpinMonth(6);
  EXPECT_EQ(Iso(window->dtpBeginDate().Value()), "2024-05-26");
  EXPECT_EQ(Iso(window->dtpEndDate().Value()), "2024-06-25");
}

// At load the default start day 1 lands on the working date itself, 17 May. Once a spinner is
// used, the base is the first of the month shown, so the same keys give 1 to 31 May 2025.
TEST_F(PeriodWindow, WorkingDateIsTheBaseAtLoadThenTheFirstOfTheMonth) {
  frame::KQ kq(NewModule());
  Show(kq, "AttenResult", D(2024, 5, 17));
  auto window = kq.Module().Window();
  EXPECT_EQ(Iso(window->dtpBeginDate().Value()), "2024-05-17");
  EXPECT_EQ(Iso(window->dtpEndDate().Value()), "2024-06-01");
  window->SpinYear(2024 + 1);
  EXPECT_EQ(Iso(window->dtpBeginDate().Value()), "2025-05-01");
  EXPECT_EQ(Iso(window->dtpEndDate().Value()), "2025-05-31");
}

// Measured from March, 21 February is one month back and 20 April one month ahead, hence the flags
// -1 and 1. The module's held settings must follow the file.
TEST_F(PeriodWindow, ClosingStoresWhatThePickersShow) {
  frame::KQ kq(NewModule());
  Show(kq, "AttenResult", D(2024, 3, 1));
  auto window = kq.Module().Window();
  window->SetBeginDate(D(2024, 2, 21));
  window->SetEndDate(D(2024, 4, 20));
  window->Close();
  EXPECT_EQ(Ini(kTraditionalSection, "BeginDateFlag"), "-1");
  EXPECT_EQ(Ini(kTraditionalSection, "EndDateFlag"), "1");
  EXPECT_EQ(Ini(kTraditionalSection, "BeginDateValue"), "21");
  EXPECT_EQ(Ini(kTraditionalSection, "EndDateValue"), "20");
  EXPECT_EQ(kq.Module().Period(), (PeriodSettings{-1, 1, 21, 20}));
}

// The first window stores 26 and 25 under the traditional title. The second must find nothing
// under the simplified one and start from the defaults.
TEST_F(PeriodWindow, EachStringTableHasItsOwnSection) {
  {
    frame::KQ kq(NewModule(frame::DeliverableKind::Monthly, res::kTraditional));
    Show(kq, "AttenResult", D(2024, 5, 1));
    auto window = kq.Module().Window();
    window->SetBeginDate(D(2024, 4, 26));
    window->SetEndDate(D(2024, 5, 25));
    window->Close();
  }
  EXPECT_EQ(Ini(kTraditionalSection, "BeginDateValue"), "26");
  EXPECT_EQ(Ini(kSimplifiedSection, "BeginDateValue"), "<missing>");

  frame::KQ simplified(NewModule(frame::DeliverableKind::Monthly, res::kSimplified));
  Show(simplified, "AttenResult", D(2024, 5, 1));
  auto window = simplified.Module().Window();
  EXPECT_EQ(Iso(window->dtpBeginDate().Value()), "2024-05-01");  // the defaults
  EXPECT_EQ(Iso(window->dtpEndDate().Value()), "2024-05-31");
  window->Close();
  // The stored value is 31 because closing takes the day from the picker, which shows 31 May, and
  // not from the default key.
  EXPECT_EQ(Ini(kSimplifiedSection, "EndDateValue"), "31");
  EXPECT_EQ(Ini(kTraditionalSection, "EndDateValue"), "25");
}

// Each key is judged by itself: the two unusable day values leave 16 and 15 as held, while the
// valid end flag 1 is taken. On base 1 December that ends the period on 15 January of the next
// year.
TEST_F(PeriodWindow, AKeyThatIsNotANumberKeepsTheValueHeld) {
  auto& module = NewModule();
  module.Period() = PeriodSettings{0, 0, 16, 15};
  SetIni(kTraditionalSection, "BeginDateValue", "abc");
  SetIni(kTraditionalSection, "EndDateValue", "99999");  // beyond 16 bits
  SetIni(kTraditionalSection, "EndDateFlag", "1");
  frame::KQ kq(module);
  Show(kq, "AttenResult", D(2024, 12, 1));
  EXPECT_EQ(module.Period(), (PeriodSettings{0, 1, 16, 15}));
  EXPECT_EQ(Iso(module.Window()->dtpEndDate().Value()), "2025-01-15");
}

// 1999 cannot be shown, so the year box keeps its initial text while the month is still filled in
// and the load completes. Setting a spinner out of range directly is an error instead; for months
// 0 and 13 are refused and 12 is accepted.
TEST_F(PeriodWindow, AYearOutsideTheSpinnerLeavesTheBoxAsDesigned) {
  frame::KQ kq(NewModule());
  Show(kq, "AttenResult", D(1999, 5, 1));
  auto window = kq.Module().Window();
  EXPECT_EQ(window->TxtYear().Text(), "1949");
  EXPECT_EQ(window->TxtMonth().Text(), "5");
  EXPECT_TRUE(window->IsLoaded());
  EXPECT_EQ(log->initMainTreeCalls, 1);  // the initialisation went on
  try {
    window->SpinYear(2051);
    FAIL() << "2051 accepted";
  } catch (const Error& error) {
    EXPECT_EQ(error.Number(), 380);
  }
  EXPECT_THROW(window->SpinMonth(13), Error);
  EXPECT_THROW(window->SpinMonth(0), Error);
  window->SpinMonth(12);
  EXPECT_EQ(window->TxtMonth().Text(), "12");
}

TEST_F(PeriodWindow, AFailedWriteIsReportedAndTheWindowClosesAllTheSame) {
  frame::KQ kq(NewModule());
  Show(kq, "AttenResult", D(2024, 5, 1));
  // The flag is set after Show, so the load is unaffected and the failure arises while Close
  // writes the settings.
  log->failWrite = true;
  auto window = kq.Module().Window();
  window->Close();
  EXPECT_FALSE(window->IsLoaded());
  // Close has four values to write, yet the user sees a single box. Its text is the error number,
  // a colon and the description thrown by the test class module.
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text, "75:Path/File access error: /app/system/public.sys");
  EXPECT_EQ(dialogs->boxes[0].title, "提示信息");
  EXPECT_EQ(dialogs->boxes[0].buttons, frame::Buttons::Ok);
}

}  // namespace
}  // namespace tally::testing
