// The sample application folder: layout, copied plug-ins that register themselves, templates,
// settings kept, and what is left out said plainly.
#include "samples/sample_application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "automation/error.h"
#include "automation/registry.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"

namespace tally::samples {
namespace {

namespace fs = std::filesystem;

using testing::FileBytes;

// These tests prepare small input folders, run WriteSampleApplication on them and compare the
// files on disk with the report it returns. The first follows a plug-in the whole way: copied into
// the application folder, registered from there, then loaded through its ProgID. The second starts
// from a folder that already holds settings and a template, with nothing to copy in, and the third
// from a path where no folder can be made.
TEST(SampleApplication, WritesTheFolderAndRegistersThePlugins) {
  tally::testing::ScratchFolder scratch;
  setenv("TALLY_REGISTRY", (scratch / "components.reg").c_str(), 1);
  fs::create_directories(scratch / "built");
  // The fake library takes the file name of a real plug-in. No libTallysum.so is put beside it,
  // which gives the single warning checked below.
  fs::copy_file(FAKE_PLUGIN_PATH, scratch / "built" / "libTallymonth.so");
  fs::create_directories(scratch / "templates");
  std::ofstream(scratch / "templates" / "考勤月報表.xlsx") << "template bytes";
  std::ofstream(scratch / "templates" / "工資明細報表.xls") << "other bytes";

  fs::path app = scratch / "app";
  ApplicationReport report = WriteSampleApplication(
      app, {.employees = 24}, {scratch / "built", scratch / "templates", true});

  EXPECT_EQ(report.database.employees, 24);
  EXPECT_TRUE(fs::is_regular_file(app / "host.db"));
  EXPECT_EQ(FileBytes(app / "system" / "public.sys"), SampleSettingsText());
  EXPECT_EQ(FileBytes(app / "Model" / "考勤月報表.xlsx"), "template bytes");
  EXPECT_EQ(report.templates.size(), 2u);
  ASSERT_EQ(report.plugins, std::vector<fs::path>{app / "plugins" / "libTallymonth.so"});
  EXPECT_EQ(report.registered, std::vector<std::string>{"Tallymonth.KQ"});
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_NE(report.warnings[0].find("libTallysum.so"), std::string::npos) << report.warnings[0];

  // The ProgID now loads the copy in the application folder.
  std::vector<Variant> none;
  // Where answers with the path of the library its own code was loaded from, so this tells the
  // copy from the one in the built folder.
  Variant where = CreateObject("Tallymonth.KQ")->Invoke("Where", none);
  // Both sides are made canonical, since the loader may report the same file through a symbolic
  // link.
  EXPECT_EQ(fs::canonical(where.ToText()), fs::canonical(app / "plugins" / "libTallymonth.so"));
  // Unregisters while TALLY_REGISTRY is still set, then clears the variable, which would otherwise
  // reach later tests in this process.
  UnregisterLibrary({"Tallymonth.KQ"});
  unsetenv("TALLY_REGISTRY");
}

TEST(SampleApplication, KeepsSettingsAndOtherFilesAndSaysWhatIsMissing) {
  tally::testing::ScratchFolder scratch;
  fs::path app = scratch / "app";
  fs::create_directories(app / "system");
  fs::create_directories(app / "Model");
  std::ofstream(app / "system" / "public.sys") << "[考勤月報表]\nBeginDateValue=1\n";
  std::ofstream(app / "Model" / "mine.xls") << "the user's own template";

  // Neither source folder exists. That must lead to warnings and not to an error, and the files
  // already present must keep their bytes.
  ApplicationReport report = WriteSampleApplication(
      app, {.employees = 5}, {scratch / "no-build", scratch / "no-templates", true});
  EXPECT_EQ(FileBytes(app / "system" / "public.sys"), "[考勤月報表]\nBeginDateValue=1\n");
  EXPECT_EQ(FileBytes(app / "Model" / "mine.xls"), "the user's own template");
  EXPECT_TRUE(report.plugins.empty());
  EXPECT_TRUE(report.registered.empty());
  EXPECT_EQ(report.warnings.size(), 3u);  // no templates, two plug-ins not built
}

TEST(SampleApplication, FolderThatCannotBeMadeIsAnError) {
  tally::testing::ScratchFolder scratch;
  std::ofstream(scratch / "file") << "x";
  // The parent of the requested folder is a regular file, so the folder can't be created. The
  // failure has to arrive as the program's own Error, not as a filesystem exception.
  EXPECT_THROW(WriteSampleApplication(scratch / "file" / "app", {}, {}), Error);
}

}  // namespace
}  // namespace tally::samples
