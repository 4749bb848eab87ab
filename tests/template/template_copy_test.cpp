// The template copy: what it refuses before anything reaches the output folder, and how
// its failures name the files and the system's reason.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "automation/error.h"
#include "template/template_format.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"

namespace tally::tmpl {
namespace {

namespace fs = std::filesystem;

size_t EntriesIn(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

void Sized(const fs::path& path, uint64_t size) {
  std::ofstream(path, std::ios::binary).close();
  fs::resize_file(path, size);  // sparse: no disk is spent
}

TEST(TemplateCopy, RefusesWhatCannotBeATemplateBeforeWritingAnything) {
  testing::ScratchFolder scratch;
  const fs::path model = scratch / "Model";
  const fs::path excel = scratch / "Excel";
  fs::create_directories(model);
  fs::create_directories(excel);
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    int32_t number;
    const char* words;
  } cases[] = {
      {"empty.xlsx", [](const fs::path& p) { testing::WriteBytes(p, ""); }, 1004,
       "the file is empty"},
      {"text.xlsx", [](const fs::path& p) { testing::WriteBytes(p, "this is not a workbook"); },
       1004, "not a workbook"},
      {"short.xls", [](const fs::path& p) { testing::WriteBytes(p, "PK"); }, 1004,
       "not a workbook"},
      {"zeros_1g.xlsx", [](const fs::path& p) { Sized(p, 1ull << 30); }, 1004,
       "too large for a template: 1024 MiB > 64 MiB"},
      {"just_over.xlsx",
       [](const fs::path& p) {
         Sized(p, kMaxTemplateBytes + 1);
         std::fstream(p, std::ios::binary | std::ios::in | std::ios::out).write("PK\3\4", 4);
       },
       1004, "too large for a template: 65 MiB > 64 MiB"},
      {"fifo.xlsx", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, 53,
       "File not found"},
      {"folder.xlsx", [](const fs::path& p) { fs::create_directory(p); }, 53, "File not found"},
      {"missing.xlsx", [](const fs::path&) {}, 53, "File not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path from = model / c.name;
    c.make(from);
    try {
      CopyTemplate(from, excel / "report.xlsx");
      ADD_FAILURE() << "copied";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), c.number);
      EXPECT_NE(e.Description().find(from.string()), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find(c.words), std::string::npos) << e.Description();
    }
    EXPECT_EQ(EntriesIn(excel), 0u) << "nothing reaches the output folder";
  }
}

TEST(TemplateCopy, CopiesBothSignatures) {
  testing::ScratchFolder scratch;
  const struct {
    const char* name;
    std::string head;
    uint64_t size;
  } cases[] = {
      {"a.xlsx", "PK\3\4", 100},
      {"b.xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path from = scratch / c.name;
    Sized(from, c.size);
    std::fstream(from, std::ios::binary | std::ios::in | std::ios::out)
        .write(c.head.data(), static_cast<std::streamsize>(c.head.size()));
    const fs::path to = scratch / (std::string("copy_") + c.name);
    EXPECT_EQ(CopyTemplate(from, to), to);
    EXPECT_EQ(fs::file_size(to), c.size);
    EXPECT_EQ(testing::FileBytes(to).substr(0, c.head.size()), c.head);
  }
}

// Two exports in the same second with the same head-count: the second report gets the next
// free name, and the first stays as it was.
TEST(TemplateCopy, ATakenReportNameGivesTheNextFreeOne) {
  testing::ScratchFolder scratch;
  const fs::path from = scratch / "t.xlsx";
  testing::WriteBytes(from, std::string("PK\3\4") + "the template");
  const std::string name = "考勤月報表_20240131093005_25";
  const struct {
    std::vector<std::string> taken;
    std::string placed;
  } cases[] = {
      {{}, name + ".xlsx"},
      {{name + ".xlsx"}, name + "_2.xlsx"},
      {{name + ".xlsx", name + "_2.xlsx"}, name + "_3.xlsx"},
      {{name + "_2.xlsx"}, name + ".xlsx"},
  };
  for (const auto& c : cases) {
    const fs::path excel = scratch / ("Excel" + std::to_string(&c - cases));
    fs::create_directories(excel);
    for (const std::string& t : c.taken) testing::WriteBytes(excel / t, "another report");
    EXPECT_EQ(CopyTemplate(from, excel / (name + ".xlsx")), excel / c.placed);
    EXPECT_EQ(testing::FileBytes(excel / c.placed), testing::FileBytes(from));
    for (const std::string& t : c.taken) EXPECT_EQ(testing::FileBytes(excel / t), "another report");
    EXPECT_EQ(EntriesIn(excel), c.taken.size() + 1) << "no temporary stays behind";
  }
}

// A read-only output folder: the message names the report and gives the system's reason.
TEST(TemplateCopy, AReadOnlyOutputFolderIsReportedWithTheSystemsReason) {
  testing::ScratchFolder scratch;
  const fs::path excel = scratch / "Excel";
  fs::create_directories(excel);
  if (::mount("tmpfs", excel.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a read-only tmpfs here";
  const fs::path from = scratch / "t.xlsx";
  testing::WriteBytes(from, std::string("PK\3\4") + std::string(100, 'x'));
  try {
    CopyTemplate(from, excel / "report.xlsx");
    ADD_FAILURE() << "copied";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errc::kPermissionDenied);
    EXPECT_NE(e.Description().find((excel / "report.xlsx").string()), std::string::npos)
        << e.Description();
    EXPECT_NE(e.Description().find("Read-only file system"), std::string::npos) << e.Description();
  }
  ::umount2(excel.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace tally::tmpl
