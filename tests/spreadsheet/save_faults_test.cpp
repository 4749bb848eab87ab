// The workbook save under failing writes: each failure point in turn, and a real full disk.
// Each ends with the reason, the earlier file (or none) at the path and no temporary.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "automation/atomic_file.h"
#include "automation/error.h"
#include "spreadsheet/application.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"
#include "tests/common/fault_loop.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/small_disk.h"

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;
using testing::FileBytes;

// Checks that a workbook save which cannot finish reports why and leaves the folder as it was.
// SaveCases supplies a fixture of each format with and without an earlier file at the target, and
// Fill enlarges the opened sheet before the save. One test has RunFaultLoop break the save at
// successive points and then reads the finished file back; the other saves to a disk too small for
// the report.
struct SaveCase {
  std::string name;
  fs::path fixture;
  bool replaces;  // a file is already at the path
};

std::vector<SaveCase> SaveCases() {
  const fs::path xlsx = fs::path(TALLY_SHEET_FIXTURES) / "template.xlsx";
  const fs::path xls = fs::path(TALLY_XLS_FIXTURES) / "lo_template.xls";
  return {{"new .xlsx", xlsx, false},
          {"replaced .xlsx", xlsx, true},
          {"new .xls", xls, false},
          {"replaced .xls", xls, true}};
}

bool HasTemporary(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (IsAtomicTemporaryName(entry.path().filename().string())) return true;
  }
  return false;
}

// Enough cells that the .xls file takes more than one write.
void Fill(Worksheet& sheet) {
  // Data goes to rows 41 to 20040, and each value encodes its place before the shift: the last
  // cell, row 20040 column 5, gets 20000 * 10 + 5 = 200005, which the fault test reads back.
  for (int32_t row = 1; row <= 20000; ++row) {
    for (int32_t column = 1; column <= 5; ++column) {
      sheet.Cells(row + 40, column).SetValue(Variant(row * 10.0 + column));
    }
  }
}

TEST(SaveFaults, EveryFailurePointLeavesTheEarlierFileAndNoTemporary) {
  for (const SaveCase& c : SaveCases()) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder folder;
    const fs::path target = folder / ("report" + c.fixture.extension().string());
    if (c.replaces) fs::copy_file(c.fixture, target);
    const std::string before = FileBytes(target);
    Application app;
    Workbook& book = app.Open(c.fixture);
    Fill(book.ActiveSheet());
    std::string message;
    const int points = testing::RunFaultLoop(
        testing::FaultKind::Write,
        [&] {
          // Cleared at each attempt, so that no error from an earlier one remains; the empty
          // message expected after the loop then shows that the last save went through.
          message.clear();
          try {
            book.SaveAs(target);
          } catch (const Error& e) {
            message = e.Report();
          }
        },
        [&](int) {
          // rfind with position 0 matches only at the start, so this is a prefix test.
          EXPECT_EQ(message.rfind("1004:" + target.string() + ": ", 0), 0u) << message;
          EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
          EXPECT_EQ(fs::exists(target), c.replaces);
          EXPECT_EQ(FileBytes(target), before);
          EXPECT_FALSE(HasTemporary(folder.Path()));
        });
    std::cout << "save " << c.name << ": " << points << " failure points\n";
    EXPECT_GE(points, 4);  // create, write, sync, rename at least
    EXPECT_EQ(message, "");
    Application reader;
    EXPECT_EQ(reader.Open(target).ActiveSheet().Cells(20040, 5).Value().ToText(), "200005");
    EXPECT_FALSE(HasTemporary(folder.Path()));
  }
}

TEST(SaveFaults, AFullDiskNamesTheReasonInBothFormats) {
  for (const SaveCase& c : SaveCases()) {
    if (c.replaces) continue;
    SCOPED_TRACE(c.name);
    testing::ScratchFolder folder;
    // 128 << 10 is 131,072 bytes, which the 100,000 filled cells are meant to exceed. The disk
    // lies inside the folder and is declared after it, so it is destroyed first.
    testing::SmallDisk disk(folder / "disk", 128 << 10);
    // GTEST_SKIP leaves the whole test, not just this case.
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    const fs::path target = disk.Path() / ("report" + c.fixture.extension().string());
    Application app;
    Workbook& book = app.Open(c.fixture);
    Fill(book.ActiveSheet());
    try {
      book.SaveAs(target);
      FAIL() << "the report fit";
    } catch (const Error& e) {
      EXPECT_EQ(e.Report(),
                "1004:" + target.string() + ": cannot write the file: No space left on device");
    }
    // Neither a partial report nor a temporary may remain.
    EXPECT_TRUE(fs::is_empty(disk.Path()));
  }
}

}  // namespace
}  // namespace tally::sheet
