// Pattern matching, listing, deletion and naming of the confirm commands' file helpers.

#include <gtest/gtest.h>

#include <fstream>

#include "automation/calendar.h"
#include "frame/export_helpers.h"
#include "frame/file_helpers.h"
#include "tests/common/scratch_folder.h"

namespace tally::frame {
namespace {

namespace fs = std::filesystem;

// Checks the file helpers from the pattern matcher upwards: listing and deleting by pattern,
// creating folders, renaming templates and building output names. Matching ignores case, and a
// pattern ending in .xls also accepts .xlsx, which carries through to the listing and deletion
// tests. The folder tests work on real files in a scratch folder, while the matching and naming
// tests use strings alone.
TEST(MatchesPattern, WildcardsCaseAndTheXlsxRule) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"考勤月報表.xls", "考勤月報表*.xls", true},
      {"考勤月報表_A.XLS", "考勤月報表*.xls", true},
      {"考勤月報表_A.xlsx", "考勤月報表*.xls", true},
      {"考勤月報表_A.XLSX", "考勤月報表*.xls", true},
      {"考勤月報表_A.xlsm", "考勤月報表*.xls", false},
      {"考勤月報表_A.xls.bak", "考勤月報表*.xls", false},
      {"月報表.xls", "考勤月報表*.xls", false},
      {"x考勤月報表.xls", "考勤月報表*.xls", false},
      {"att_Old.xls", "Att_*.xls", true},
      {"Attendance.xls", "Att_*.xls", false},
      {"a.xls", "?.xls", true},
      {"考.xls", "?.xls", true},  // one character, three bytes
      {"ab.xls", "?.xls", false},
      {"report.xlsx", "report.xlsx", true},
      {"report.xlsxx", "report.xls", false},
  };
  // The pattern must cover the whole name, so a leading x or a trailing .bak fails. The extra x is
  // allowed once: .xlsxx and .xlsm do not match .xls.
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

class FolderTest : public ::testing::Test {
 protected:
  // The temporary stream closes at once, so the one-byte file is complete when a helper looks for
  // it.
  void Touch(const std::string& name) { std::ofstream(folder_ / name) << "x"; }
  testing::ScratchFolder folder_{"helpers"};
};

TEST_F(FolderTest, ListingIsInNameOrderWithoutRegardToCaseAndSkipsFolders) {
  for (const char* name : {"T_c.xls", "t_B.xlsx", "T_a.XLS", "other.xls"}) Touch(name);
  fs::create_directories(folder_ / "T_folder.xls");
  // Plain byte order would put T_c.xls before t_B.xlsx, since capitals sort first. The folder
  // T_folder.xls fits the pattern but is left out.
  EXPECT_EQ(ListMatching(folder_, "t_*.xls"),
            (std::vector<std::string>{"T_a.XLS", "t_B.xlsx", "T_c.xls"}));
  // A missing folder gives an empty list, not an exception.
  EXPECT_TRUE(ListMatching(folder_ / "missing", "*").empty());
}

TEST_F(FolderTest, DeleteIfPresentRemovesOnlyMatchesAndIgnoresFailures) {
  for (const char* name : {"R_1.xls", "r_2.xlsx", "R.txt", "S_1.xls"}) Touch(name);
  DeleteIfPresent(folder_ / "R*.xls");
  EXPECT_EQ(ListMatching(folder_, "*"), (std::vector<std::string>{"R.txt", "S_1.xls"}));
  DeleteIfPresent(folder_ / "missing" / "R*.xls");  // no folder: nothing happens
}

TEST_F(FolderTest, EnsureFolderCreatesAndKeepsExistingFiles) {
  // A folder that does not exist yet counts as having no files.
  EXPECT_FALSE(FolderHasFiles(folder_ / "Excel"));
  EnsureFolder(folder_ / "Excel");
  EXPECT_TRUE(fs::is_directory(folder_ / "Excel"));
  std::ofstream(folder_ / "Excel" / "keep.xls") << "x";
  EnsureFolder(folder_ / "Excel");
  EXPECT_TRUE(FolderHasFiles(folder_ / "Excel"));
  Touch("plain-file");
  EnsureFolder(folder_ / "plain-file");  // a file in the way: ignored
}

// FindTemplates renames the files on disk and returns the new names. The prefix Att_ becomes the
// title plus an underscore, so a second pass would turn Att_X_1.xls into Att_X_X_1.xls.
TEST_F(FolderTest, RenamingRunsOnceEvenWhenTheTitleHoldsThePrefix) {
  Touch("Att_1.xls");
  // The new name "Att_X_1.xls" still matches "Att_*.xls"; it must not be renamed again.
  auto found = FindTemplates(folder_, "Att_X", "Att_");
  EXPECT_EQ(found, (std::vector<std::string>{"Att_X_1.xls"}));
}

// The name joins title, time stamp, number and extension with date parts padded to two digits, so
// 9:30:05 becomes 093005. The extension is lowered, .XLSX to .xlsx.
TEST(ExportNames, OutputNameTakesTheTemplatesExtension) {
  const Date at = MakeDateTime(2024, 1, 31, 9, 30, 5);
  EXPECT_EQ(OutputName("考勤月報表", at, 25, "考勤月報表_A.xls"),
            "考勤月報表_20240131093005_25.xls");
  EXPECT_EQ(OutputName("考勤月報表", at, 25, "考勤月報表_A.XLSX"),
            "考勤月報表_20240131093005_25.xlsx");
}

TEST(ExportNames, ReplaceFoldedReplacesEveryOccurrence) {
  EXPECT_EQ(ReplaceFolded("ATT_a_att_.xls", "Att_", "T_"), "T_a_T_.xls");
  EXPECT_EQ(ReplaceFolded("ReportAtt_2023.xls", "reportatt_", "考勤匯總報表_"),
            "考勤匯總報表_2023.xls");
}

}  // namespace
}  // namespace tally::frame
