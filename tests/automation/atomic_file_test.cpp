// Files written through a temporary beside the target: complete or not there at all, with the
// system's reason on failure, and no temporary left behind by a failed or killed writer.
#include "automation/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <csignal>
#include <cstring>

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
  bool beforeRun;  // last written before this process started
  bool removed;    // as a regular file; every other kind of file stays
};

enum class Kind { kRegular, kFifo, kSymlinkToOld };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kRegular:
      return "regular file";
    case Kind::kFifo:
      return "FIFO";
    case Kind::kSymlinkToOld:
      return "symbolic link";
  }
  return "";
}

void MakeLeftover(const fs::path& folder, const Leftover& c, Kind kind) {
  const fs::path path = folder / c.name;
  const utimbuf old{1700000000, 1700000000};
  switch (kind) {
    case Kind::kRegular:
      WriteText(path, "partial");
      if (c.beforeRun) ::utime(path.c_str(), &old);
      return;
    case Kind::kFifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
      if (c.beforeRun) ::utime(path.c_str(), &old);
      return;
    case Kind::kSymlinkToOld:
      WriteText(folder / "old-target", "kept");
      ::utime((folder / "old-target").c_str(), &old);
      fs::create_symlink("old-target", path);
      return;
  }
}

// Run many times over by tests/automation/stale_temporaries_loop.sh on two cores: a file
// written just after the process started must never look like a dead run's.
TEST(AtomicFile, TheNextWriteRemovesOnlyDeadWritersTemporaries) {
  const std::vector<Leftover> cases = {
      {".tally~k3x9q2mz~考勤月報表_20240301.xlsx", true, true},
      {".tally~a1b2c3d4~", true, true},
      {".tally~k3x9q2mz~recent.xlsx", false, false},
      {".tally~ABCDEFGH~upper.xlsx", true, false},
      {".tally~short~x.xlsx", true, false},
      {".考勤月報表_20240301.xlsx.Ab12Cd", true, false},
      {"考勤月報表_20240301.xlsx", true, false},
  };
  // A FIFO or a link named like a temporary is never opened, so the write cannot hang on it.
  for (const Kind kind : {Kind::kRegular, Kind::kFifo, Kind::kSymlinkToOld}) {
    SCOPED_TRACE(KindName(kind));
    testing::ScratchFolder folder;
    for (const Leftover& c : cases) MakeLeftover(folder.Path(), c, kind);
    // A writer of this process, which must keep its temporary even when it looks old.
    AtomicFile live(folder / "live.xlsx");
    live.Write("half");
    const utimbuf old{1700000000, 1700000000};
    ::utime(live.TemporaryPath().c_str(), &old);

    WriteFileAtomically(folder / "next.xlsx", "report");
    for (const Leftover& c : cases) {
      const bool removed = kind == Kind::kRegular && c.removed;
      EXPECT_EQ(fs::symlink_status(folder / c.name).type() != fs::file_type::not_found, !removed)
          << c.name;
    }
    EXPECT_TRUE(fs::exists(live.TemporaryPath()));
    live.Commit();
    EXPECT_EQ(FileBytes(folder / "live.xlsx"), "half");
    EXPECT_EQ(RemoveStaleTemporaries(folder.Path()), 0);
    if (kind == Kind::kSymlinkToOld) {
      EXPECT_EQ(FileBytes(folder / "old-target"), "kept");
    }
  }
}

// A writer in another process keeps its temporary, however old it looks, until it dies.
TEST(AtomicFile, AnotherLiveProcesssTemporaryStaysUntilItDies) {
  testing::ScratchFolder folder;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    AtomicFile file(folder / "other.xlsx");
    const utimbuf old{1700000000, 1700000000};
    ::utime(file.TemporaryPath().c_str(), &old);
    const char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    ::pause();  // killed below, holding its temporary
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(RemoveStaleTemporaries(folder.Path()), 0);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(RemoveStaleTemporaries(folder.Path()), 1);
  EXPECT_TRUE(Names(folder.Path()).empty());
}

TEST(AtomicFile, CopyRefusesASourceThatIsNotARegularFile) {
  testing::ScratchFolder folder;
  ASSERT_EQ(::mkfifo((folder / "from.xls").c_str(), 0600), 0);
  try {
    CopyFileAtomically(folder / "from.xls", folder / "to.xls");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 75);
    EXPECT_NE(e.Description().find("not a regular file"), std::string::npos) << e.Description();
  }
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"from.xls"}));
}

}  // namespace
}  // namespace tally
