// Handing the workbook to the user: Visible = true saves and opens the viewer (the one set,
// else the desktop's opener), print preview renders a PDF for it; nothing is started without
// a display or with the viewer "none", and a viewer that fails leaves the file saved.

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
    fs::create_directories(dir_ / "bin");
    // Stand-in viewers: each records what it was given, copying the file beside the record.
    viewer_ = StandIn("viewer.sh", 0);
    StandIn("bin/xdg-open", 0);
    failing_ = StandIn("failing.sh", 3);
    oldPath_ = std::getenv("PATH");
    setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    fs::copy_file(TALLY_SHEET_FIXTURES "/template.xlsx", dir_ / "report.xlsx");
    setenv("TALLY_VIEWER", viewer_.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("XDG_CACHE_HOME");
    unsetenv("TALLY_VIEWER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The record appears whole (written aside, then renamed), so a test that sees it can read
  // it. A failing stand-in fails at once, well inside the moments a viewer's start is watched.
  fs::path StandIn(const std::string& name, int exitCode) {
    const fs::path program = dir_ / name;
    const std::string record = (dir_ / (program.filename().string() + ".shown")).string();
    std::ofstream script(program);
    script << "#!/bin/sh\n";
    if (exitCode == 0) {
      script << "cp \"$1\" \"" << record << ".part\" && mv \"" << record << ".part\" \"" << record
             << ".file\"\necho \"$1\" > \"" << record << ".part\" && mv \"" << record
             << ".part\" \"" << record << "\"\n";
    }
    script << "exit " << exitCode << "\n";
    script.close();
    fs::permissions(program, fs::perms::owner_all);
    return program;
  }
  fs::path Shown(const std::string& program) { return dir_ / (program + ".shown"); }
  // A viewer the engine leaves to run on its own shows in its own time: waited for with a
  // bound only a hung viewer reaches.
  bool WaitFor(const fs::path& p) {
    for (int i = 0; i < 1200 && !fs::exists(p); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(p);
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void ExpectSavedWithTheChange() {
    Application again;
    EXPECT_EQ(again.Open(dir_ / "report.xlsx").ActiveSheet().Cells(3, 2).Value(),
              Variant("filled"));
  }
  fs::path dir_, viewer_, failing_;
  std::string oldPath_;
};

TEST_F(ViewerTest, VisibleSavesAndOpensTheViewerChosen) {
  struct Case {
    const char* viewer;  // TALLY_VIEWER; nullptr: unset
    const char* display;
    const char* shownBy;  // the stand-in that must have the file, or nullptr for none
  };
  const std::string setViewer = viewer_.string();
  const Case cases[] = {
      {setViewer.c_str(), ":97", "viewer.sh"},
      {nullptr, ":97", "xdg-open"},  // the desktop's opener for the file's type
      {"", ":97", "xdg-open"},
      {"none", ":97", nullptr},
      {setViewer.c_str(), nullptr, nullptr},  // no display: nothing is started
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.viewer ? c.viewer : "(unset)") + " " +
                 (c.display ? c.display : "(no display)"));
    fs::remove(Shown("viewer.sh"));
    fs::remove(Shown("xdg-open"));
    if (c.viewer) {
      setenv("TALLY_VIEWER", c.viewer, 1);
    } else {
      unsetenv("TALLY_VIEWER");
    }
    if (c.display) {
      setenv("DISPLAY", c.display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    Application app;
    app.Open(dir_ / "report.xlsx").ActiveSheet().Cells(3, 2).SetValue("filled");
    app.SetVisible(true);
    if (c.shownBy) {
      ASSERT_TRUE(WaitFor(Shown(c.shownBy)));
      EXPECT_NE(Read(Shown(c.shownBy)).find("report.xlsx"), std::string::npos);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_FALSE(fs::exists(Shown("viewer.sh")));
      EXPECT_FALSE(fs::exists(Shown("xdg-open")));
    }
    ExpectSavedWithTheChange();
    fs::copy_file(TALLY_SHEET_FIXTURES "/template.xlsx", dir_ / "report.xlsx",
                  fs::copy_options::overwrite_existing);
  }
}

TEST_F(ViewerTest, AViewerThatFailsOrIsMissingIsAnErrorAfterTheSave) {
  setenv("DISPLAY", ":97", 1);
  for (const std::string& viewer : {failing_.string(), (dir_ / "no-such-viewer").string()}) {
    SCOPED_TRACE(viewer);
    setenv("TALLY_VIEWER", viewer.c_str(), 1);
    Application app;
    app.Open(dir_ / "report.xlsx").ActiveSheet().Cells(3, 2).SetValue("filled");
    try {
      app.SetVisible(true);
      ADD_FAILURE() << "no error";
    } catch (const ViewerError& error) {
      EXPECT_EQ(error.File().filename(), "report.xlsx");
      EXPECT_NE(error.Description().find(viewer), std::string::npos) << error.Description();
    }
    ExpectSavedWithTheChange();
  }
}

TEST_F(ViewerTest, PrintPreviewShowsAPdf) {
  setenv("DISPLAY", ":97", 1);
  {
    // A viewer of our own is waited for: it has run to its end when PrintPreview returns.
    Application app;
    app.Open(dir_ / "report.xlsx").ActiveSheet().PrintPreview();
    ASSERT_TRUE(fs::exists(Shown("viewer.sh")));
    EXPECT_EQ(Read(Shown("viewer.sh").string() + ".file").substr(0, 5), "%PDF-");
    // One that hands the file on and returns at once still finds it afterwards.
    const std::string shown = Read(Shown("viewer.sh"));
    const fs::path pdf = shown.substr(0, shown.size() - 1);
    EXPECT_EQ(pdf, dir_ / "cache" / "tally" / "preview" / "report.pdf");
    EXPECT_EQ(Read(pdf).substr(0, 5), "%PDF-");
  }
  {
    // The desktop's opener returns at once, so the PDF stays in the cache folder for it.
    unsetenv("TALLY_VIEWER");
    Application app;
    app.Open(dir_ / "report.xlsx").ActiveSheet().PrintPreview();
    ASSERT_TRUE(WaitFor(Shown("xdg-open")));
    const std::string shown = Read(Shown("xdg-open"));
    const fs::path pdf = shown.substr(0, shown.size() - 1);
    EXPECT_EQ(pdf, dir_ / "cache" / "tally" / "preview" / "report.pdf");
    EXPECT_EQ(Read(pdf).substr(0, 5), "%PDF-");
  }
  {
    setenv("TALLY_VIEWER", failing_.c_str(), 1);
    Application app;
    EXPECT_THROW(app.Open(dir_ / "report.xlsx").ActiveSheet().PrintPreview(), ViewerError);
  }
}

}  // namespace
}  // namespace tally::sheet
