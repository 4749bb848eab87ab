// Files written through a temporary beside the target: complete or not there at all, with the
// system's reason on failure, and no temporary left behind by a failed or killed writer.
#include "automation/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "automation/write_faults.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/small_disk.h"

namespace tally {
namespace {

namespace fs = std::filesystem;
using testing::FileBytes;

void WriteText(const fs::path& path, const std::string& text) {
  // The unnamed stream closes at the end of the statement, so the bytes are written before the
  // function returns.
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order; sorting allows comparison with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // Drops the file type bits and keeps the permission bits with setuid, setgid and sticky.
  return info.st_mode & 07777;
}

mode_t CurrentUmask() {
  // The mask can only be read by setting one, so it is zero for a moment and then put back; a file
  // made by another thread in between would get too wide a mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(AtomicFile, NewFileGetsTheUsualModeAndAReplacedOneKeepsItsOwn) {
  testing::ScratchFolder folder;
  WriteFileAtomically(folder / "new.txt", "fresh");
  EXPECT_EQ(FileBytes(folder / "new.txt"), "fresh");
  // With a umask of 022 this is 0644.
  EXPECT_EQ(ModeOf(folder / "new.txt"), 0666 & ~CurrentUmask());

  WriteText(folder / "old.txt", "old");
  ::chmod((folder / "old.txt").c_str(), 0600);
  WriteFileAtomically(folder / "old.txt", "replaced");
  EXPECT_EQ(FileBytes(folder / "old.txt"), "replaced");
  EXPECT_EQ(ModeOf(folder / "old.txt"), 0600u);
  // The full listing also shows that neither write left a temporary behind.
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"new.txt", "old.txt"}));
}

// Every file operation of a write fails once in turn: create, each 1 MiB chunk, sync, rename.
TEST(AtomicFile, FailureAtEachPointLeavesTheTargetAsItWasAndNoTemporary) {
  // 2.5 MiB, written as 1 + 1 + 0.5 MiB.
  const std::string bytes((5 << 20) / 2, 'x');  // three chunks
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "target existed" : "no target");
    testing::ScratchFolder folder;
    const fs::path target = folder / "報表.xlsx";
    if (existed) WriteText(target, "before");
    int points = 0;
    // No upper bound is needed: n grows past the last operation, the write then succeeds and the
    // loop breaks.
    for (int n = 1;; ++n) {
      ScopedWriteFault fault(n);
      try {
        WriteFileAtomically(target, bytes);
      } catch (const FileWriteError& e) {
        ++points;
        EXPECT_EQ(e.Number(), 75);
        EXPECT_EQ(e.ErrorNumber(), ENOSPC);
        // rfind with position 0 can only match at the start, so this tests that the text begins
        // with the path.
        EXPECT_EQ(e.Description().rfind(target.string() + ": ", 0), 0u) << e.Description();
        EXPECT_NE(e.Description().find("No space left on device"), std::string::npos);
        EXPECT_EQ(Names(folder.Path()),
                  existed ? std::vector<std::string>{"報表.xlsx"} : std::vector<std::string>{});
        if (existed) {
          EXPECT_EQ(FileBytes(target), "before");
        }
        continue;
      }
      EXPECT_TRUE(WriteFaultPending());  // the run ended before the armed point
      break;
    }
    // One create, three chunks, one sync and one rename; the seventh run goes through. A new step
    // in the writer changes this count.
    EXPECT_EQ(points, 6);
    EXPECT_EQ(FileBytes(target), bytes);
  }
}

TEST(AtomicFile, RefusedPermissionIsError70) {
  testing::ScratchFolder folder;
  // The first operation fails with EACCES instead of the ENOSPC seen above, which must give 70
  // rather than 75.
  ScopedWriteFault fault(1, EACCES);
  try {
    WriteFileAtomically(folder / "a.txt", "x");
    FAIL() << "no error";
  } catch (const FileWriteError& e) {
    EXPECT_EQ(e.Number(), 70);
    EXPECT_NE(e.Description().find("Permission denied"), std::string::npos) << e.Description();
  }
}

TEST(AtomicFile, AFullDiskSaysSoAndLeavesNothing) {
  testing::ScratchFolder folder;
  testing::SmallDisk disk(folder / "disk", 64 << 10);
  // Where the small disk cannot be mounted the test is skipped with the reason, not failed.
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const fs::path target = disk.Path() / "big.xls";
  try {
    // 256 KiB cannot fit on the 64 KiB disk, so here the system itself reports the error, without
    // an armed fault.
    WriteFileAtomically(target, std::string(256 << 10, 'x'));
    FAIL() << "the write fit";
  } catch (const FileWriteError& e) {
    EXPECT_EQ(e.ErrorNumber(), ENOSPC);
    EXPECT_EQ(e.Description(),
              target.string() + ": cannot write the file: No space left on device");
  }
  // Neither a partial target nor its temporary may keep taking up the full disk.
  EXPECT_TRUE(Names(disk.Path()).empty());
}

TEST(AtomicFile, CopyReplacesTheTargetAndAMissingSourceIsError53) {
  testing::ScratchFolder folder;
  WriteText(folder / "from.xls", "template");
  WriteText(folder / "to.xls", "earlier report");
  CopyFileAtomically(folder / "from.xls", folder / "to.xls");
  EXPECT_EQ(FileBytes(folder / "to.xls"), "template");
  try {
    CopyFileAtomically(folder / "missing.xls", folder / "other.xls");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 53);
  }
  // A missing source must not leave an empty target.
  EXPECT_FALSE(fs::exists(folder / "other.xls"));
}

// Which leftovers the next write into a folder removes.
struct Leftover {
  std::string name;
  bool held;       // a live writer still has it open
  bool beforeRun;  // last written before this process started
  // The expected outcome: whether the next write into the folder deletes the file.
  bool removed;
};

TEST(AtomicFile, TheNextWriteRemovesOnlyDeadWritersTemporaries) {
  // Only the first two go: they have the prefix, eight lower-case letters or digits between
  // tildes, and an old time. The others each miss one condition: too recent, upper case, too short
  // a middle part, or another name pattern.
  const std::vector<Leftover> cases = {
      {".tally~k3x9q2mz~考勤月報表_20240301.xlsx", false, true, true},
      {".tally~a1b2c3d4~", false, true, true},
      {".tally~k3x9q2mz~recent.xlsx", false, false, false},
      {".tally~ABCDEFGH~upper.xlsx", false, true, false},
      {".tally~short~x.xlsx", false, true, false},
      {".考勤月報表_20240301.xlsx.Ab12Cd", false, true, false},
      {"考勤月報表_20240301.xlsx", false, true, false},
  };
  testing::ScratchFolder folder;
  for (const Leftover& c : cases) {
    WriteText(folder / c.name, "partial");
    // Files without the old time keep the present one, which is later than the start of this
    // process.
    if (c.beforeRun) {
      const utimbuf old{1700000000, 1700000000};
      ::utime((folder / c.name).c_str(), &old);
    }
  }
  // A writer of this process, which must keep its temporary even when it looks old.
  AtomicFile live(folder / "live.xlsx");
  live.Write("half");
  const utimbuf old{1700000000, 1700000000};
  ::utime(live.TemporaryPath().c_str(), &old);

  // This write is what triggers the cleaning of the folder.
  WriteFileAtomically(folder / "next.xlsx", "report");
  for (const Leftover& c : cases) {
    EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(live.TemporaryPath()));
  // The commit still works, which it could not if the temporary had been taken away.
  live.Commit();
  EXPECT_EQ(FileBytes(folder / "live.xlsx"), "half");
  // Nothing is left to remove: the old leftovers are gone, and those that remain are too recent or
  // do not fit the pattern.
  EXPECT_EQ(RemoveStaleTemporaries(folder.Path()), 0);
}

}  // namespace
}  // namespace tally
