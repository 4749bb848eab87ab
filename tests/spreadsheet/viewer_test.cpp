// Handing the workbook to the user: Visible = true saves and opens the viewer, print preview
// renders a PDF for it; neither happens without a display or a viewer.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "spreadsheet/application.h"
#include "spreadsheet/viewer.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TALLY_TEST_TMP");
    std::string pattern = (fs::path(base && *base ? base : "/tmp") / "viewer-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // A stand-in viewer: records what it was given, copying the file beside the record.
    viewer_ = dir_ / "viewer.sh";
    std::ofstream(viewer_) << "#!/bin/sh\ncp \"$1\" \"" << (dir_ / "shown").string()
                           << "\"\necho \"$1\" > \"" << (dir_ / "shown.path").string() << "\"\n";
    fs::permissions(viewer_, fs::perms::owner_all);
    fs::copy_file(TALLY_SHEET_FIXTURES "/template.xlsx", dir_ / "report.xlsx");
    setenv("TALLY_VIEWER", viewer_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TALLY_VIEWER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool WaitFor(const fs::path& p) {
    for (int i = 0; i < 100 && !fs::exists(p); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(p);
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_, viewer_;
};

TEST_F(ViewerTest, VisibleSavesAndOpensTheViewerWhereThereIsADisplay) {
  setenv("DISPLAY", ":97", 1);
  Application app;
  app.Open(dir_ / "report.xlsx").ActiveSheet().Cells(3, 2).SetValue("filled");
  app.SetVisible(true);
  ASSERT_TRUE(WaitFor(dir_ / "shown.path"));
  EXPECT_NE(Read(dir_ / "shown.path").find("report.xlsx"), std::string::npos);
  Application again;
  EXPECT_EQ(again.Open(dir_ / "report.xlsx").ActiveSheet().Cells(3, 2).Value(), Variant("filled"));
}

TEST_F(ViewerTest, NoDisplayMeansNoViewerButTheFileIsSaved) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(UsableViewer());
  Application app;
  Workbook& book = app.Open(dir_ / "report.xlsx");
  book.ActiveSheet().Cells(3, 2).SetValue("filled");
  book.ActiveSheet().PrintPreview();  // returns at once
  app.SetVisible(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(dir_ / "shown.path"));
  Application again;
  EXPECT_EQ(again.Open(dir_ / "report.xlsx").ActiveSheet().Cells(3, 2).Value(), Variant("filled"));
}

TEST_F(ViewerTest, PrintPreviewShowsAPdfAndWaitsForTheViewer) {
  setenv("DISPLAY", ":97", 1);
  Application app;
  app.Open(dir_ / "report.xlsx").ActiveSheet().PrintPreview();
  // The viewer has run to its end when PrintPreview returns.
  ASSERT_TRUE(fs::exists(dir_ / "shown"));
  EXPECT_EQ(Read(dir_ / "shown").substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace tally::sheet
