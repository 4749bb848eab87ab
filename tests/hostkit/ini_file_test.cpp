// Settings files behave like the classic profile functions and keep what they do not touch.
#include "hostkit/ini_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "automation/error.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/shell_command.h"

namespace tally::hostkit {
namespace {

namespace fs = std::filesystem;

using testing::FileBytes;

void Spit(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(IniDocument, ReadsLikeTheProfileFunctions) {
  const std::string text =
      "; settings of the reports\n"
      "top=ignored\n"
      "[考勤月報表]\n"
      "BeginDateFlag = -1 \n"
      "endDateFlag=0\n"
      "Quoted=\"  spaced  \"\n"
      "Single='x'\n"
      "Equals=a=b\n"
      ";BeginDateValue=9\n"
      "BeginDateFlag=7\n"
      "[ Tallysum ]\n"
      "Title=考勤匯總報表\n"
      "Empty=\n"
      "[考勤月報表]\n"
      "BeginDateValue=26\n";
  IniDocument ini(text);
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"考勤月報表", "BeginDateFlag", "-1"},  // the first of two such keys
      {"考勤月報表", "BEGINDATEFLAG", "-1"},  // keys without regard to case
      {"考勤月報表", "EndDateFlag", "0"},
      {"考勤月報表", "Quoted", "  spaced  "},  // enclosing quotes dropped, inside kept
      {"考勤月報表", "Single", "x"},
      {"考勤月報表", "Equals", "a=b"},
      {"考勤月報表", "BeginDateValue", std::nullopt},  // commented out; second section unread
      {"考勤月报表", "BeginDateFlag", std::nullopt},   // the simplified name is another section
      {"tallysum", "title", "考勤匯總報表"},           // sections without regard to case
      {"Tallysum", "Empty", ""},
      {"Tallysum", "BeginDateFlag", std::nullopt},
      {"Other", "top", std::nullopt},
      {"", "top", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.Get(c.section, c.key), c.value) << c.section << "/" << c.key;
  }
}

TEST(IniDocument, WritesOnlyWhatItMust) {
  const std::string text =
      "\xEF\xBB\xBF; kept comment\r\n"
      "[A]\r\n"
      "one=1\r\n"
      "ONE=second\r\n"
      "\r\n"
      "[B]\r\n"
      "x=1\r\n";
  IniDocument ini(text);
  ini.Set("a", "One", "100");        // replaces the first, keeps the spelling given
  ini.Set("A", "two", "2");          // new key at the end of its section, before the blank line
  ini.Set("C", "Title", "標題 一");  // new section at the end
  EXPECT_EQ(ini.Text(),
            "\xEF\xBB\xBF; kept comment\r\n"
            "[A]\r\n"
            "One=100\r\n"
            "ONE=second\r\n"
            "two=2\r\n"
            "\r\n"
            "[B]\r\n"
            "x=1\r\n"
            "[C]\r\n"
            "Title=標題 一\r\n");
  EXPECT_EQ(ini.Get("c", "title"), "標題 一");
}

TEST(IniDocument, EditsFilesOfEveryShape) {
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"", "S", "K", "V", "[S]\nK=V\n"},
      {"[S]\nK=old", "S", "K", "new", "[S]\nK=new"},  // no final line break: none added
      {"[S]\nA=1", "s", "B", "2", "[S]\nA=1\nB=2"},
      {"[S]\n; note\nK = 1 \n", "S", "k", "2", "[S]\n; note\nk=2\n"},
      {"[S]\nK=1\n[S]\nK=2\n", "S", "K", "3", "[S]\nK=3\n[S]\nK=2\n"},  // the first only
      {"[S]\n\n\n[T]\n", "S", "K", "V", "[S]\nK=V\n\n\n[T]\n"},
      {"[S] ; the section\nK=1\n", "S", "K", "", "[S] ; the section\nK=\n"},
      {"K=outside\n", "S", "K", "V", "K=outside\n[S]\nK=V\n"},
  };
  for (const Case& c : cases) {
    IniDocument ini(c.before);
    ini.Set(c.section, c.key, c.value);
    EXPECT_EQ(ini.Text(), c.after) << c.before;
    EXPECT_EQ(IniDocument(ini.Text()).Get(c.section, c.key), c.value) << c.before;
  }
}

TEST(IniDocument, RefusesNamesAndValuesThatWouldAddLines) {
  IniDocument ini("[A]\nk=v\n");
  const std::pair<std::string, std::string> names[] = {
      {"A", "k\nx"}, {"A]\n[B", "k"}, {"A", "k=1"}, {"", "k"}, {"A", " "}};
  for (const auto& [section, key] : names) {
    EXPECT_THROW(ini.Set(section, key, "v"), Error) << section << "/" << key;
  }
  try {
    ini.Set("A", "Title", "x\r\n[Evil]\r\nk=1");
    FAIL() << "a value with a line break was written";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errc::kInvalidArgument);
  }
  EXPECT_EQ(ini.Text(), "[A]\nk=v\n");
}

TEST(IniFiles, MissingFileGivesEmptyAndWritingCreatesFileAndFolder) {
  tally::testing::ScratchFolder folder;
  fs::path path = folder / "app/system/public.sys";
  EXPECT_EQ(ReadIniString("考勤月報表", "BeginDateFlag", path.string()), "");
  EXPECT_EQ(ReadIniString("考勤月報表", "BeginDateFlag", ""), "");
  WriteIniString("考勤月報表", "BeginDateFlag", "-1", path.string());
  WriteIniString("考勤月報表", "EndDateValue", "25", path.string());
  EXPECT_EQ(FileBytes(path), "[考勤月報表]\nBeginDateFlag=-1\nEndDateValue=25\n");
  EXPECT_EQ(ReadIniString("考勤月報表", "EndDateValue", path.string()), "25");
  EXPECT_EQ(ReadIniString("考勤月報表", "Missing", path.string()), "");
  // Only the file itself is left: the temporary copy was renamed into place.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST(IniFiles, WindowsStylePathsAndKeptPermissions) {
  tally::testing::ScratchFolder folder;
  fs::create_directories(folder / "app/plugins");
  fs::path path = folder / "app/system/public.sys";
  std::string windowsStyle = (folder.Path() / "app/plugins").string() + "\\..\\system\\public.sys";
  WriteIniString("S", "K", "V", windowsStyle);
  EXPECT_EQ(FileBytes(path), "[S]\nK=V\n");
  EXPECT_EQ(ReadIniString("S", "K", windowsStyle), "V");
  ::chmod(path.c_str(), 0600);
  WriteIniString("S", "K", "W", path.string());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(IniFiles, UnwritablePlaceIsAnErrorNamingTheFileAndLeavesItAlone) {
  tally::testing::ScratchFolder folder;
  Spit(folder / "system", "a file where the folder should be");
  std::string path = (folder / "system/public.sys").string();
  try {
    WriteIniString("S", "K", "V", path);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 75);
    EXPECT_NE(e.Description().find("public.sys"), std::string::npos) << e.Description();
  }
  EXPECT_EQ(FileBytes(folder / "system"), "a file where the folder should be");
}

// The interface language for one test; the legacy code page follows it.
class ScopedUiLanguage {
 public:
  explicit ScopedUiLanguage(const char* language) {
    if (const char* old = std::getenv("TALLY_UI_LANG")) old_ = old;
    ::setenv("TALLY_UI_LANG", language, 1);
  }
  ~ScopedUiLanguage() {
    if (old_) {
      ::setenv("TALLY_UI_LANG", old_->c_str(), 1);
    } else {
      ::unsetenv("TALLY_UI_LANG");
    }
  }
  ScopedUiLanguage(const ScopedUiLanguage&) = delete;
  ScopedUiLanguage& operator=(const ScopedUiLanguage&) = delete;

 private:
  std::optional<std::string> old_;
};

// The file decoded by Python's codecs, not ours.
std::string DecodedByPython(const fs::path& path, const std::string& codec) {
  const auto result = tally::testing::RunCommand(
      "/usr/bin/python3 -c " +
      tally::testing::ShellQuoted("import sys; sys.stdout.buffer.write(open(sys.argv[1], 'rb')"
                                  ".read().decode(sys.argv[2]).encode('utf-8'))") +
      " " + tally::testing::ShellQuoted(path.string()) + " " + codec);
  EXPECT_EQ(result.status, 0) << codec;
  return result.output;
}

// A settings file in the host's encodings is read and written back as it was read: UTF-8
// with and without its mark, UTF-16 with its mark, and the legacy code page of the interface
// language (Big5 for 1028, GBK for 2052).
TEST(IniFiles, LegacyAndUnicodeFilesAreReadAndWrittenInTheirOwnEncoding) {
  const std::string big5Section = "[\xA6\xD2\xB6\xD4\xA4\xEB\xB3\xF8\xAA\xED]";  // 考勤月報表
  const std::string gbkSection = "[\xBF\xBC\xC7\xDA\xD4\xC2\xB1\xA8\xB1\xED]";   // 考勤月报表
  struct Case {
    const char* name;
    const char* language;
    std::string section;  // as the plug-in names it, UTF-8
    std::string bytes;    // the file as the host left it
    const char* codec;    // Python's name for the encoding, mark included
  };
  const std::string utf8 = "[考勤月報表]\r\nBeginDateFlag=-1\r\n";
  // [考勤月報表] CR LF B=-1 CR LF in UTF-16, little-endian, after its mark.
  const char kUtf16[] =
      "\xFF\xFE[\0\x03\x80\xE4\x52\x08\x67\x31\x58\x68\x88]\0\r\0\n\0B\0=\0-\0"
      "1\0\r\0\n\0";
  const std::string utf16le(kUtf16, sizeof kUtf16 - 1);
  const std::vector<Case> cases = {
      {"Big5", "1028", "考勤月報表", big5Section + "\r\nBeginDateFlag=-1\r\n", "cp950"},
      {"GBK", "2052", "考勤月报表", gbkSection + "\r\nBeginDateFlag=-1\r\n", "gbk"},
      {"UTF-8", "1028", "考勤月報表", utf8, "utf-8"},
      {"UTF-8 with its mark", "1028", "考勤月報表", "\xEF\xBB\xBF" + utf8, "utf-8-sig"},
      {"UTF-16 little-endian", "1028", "考勤月報表", utf16le, "utf-16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedUiLanguage language(c.language);
    tally::testing::ScratchFolder folder;
    const fs::path path = folder / "public.sys";
    Spit(path, c.bytes);
    const std::string key = std::string(c.name) == "UTF-16 little-endian" ? "B" : "BeginDateFlag";
    EXPECT_EQ(ReadIniString(c.section, key, path.string()), "-1");
    WriteIniString(c.section, "EndDateValue", "25", path.string());
    WriteIniString("考勤匯總報表", "Title", "匯總", path.string());
    // The mark stays, the old lines stay byte for byte, the new ones are in the same encoding.
    const std::string written = FileBytes(path);
    EXPECT_EQ(written.substr(0, c.bytes.size()), c.bytes);
    EXPECT_EQ(DecodedByPython(path, c.codec), "[" + c.section + "]\r\n" + key +
                                                  "=-1\r\nEndDateValue=25\r\n[考勤匯總報表]\r\n"
                                                  "Title=匯總\r\n");
    EXPECT_EQ(ReadIniString("考勤匯總報表", "Title", path.string()), "匯總");
  }
}

// A text the legacy code page cannot hold is refused, naming the file and the character, and
// the file stays as it was; so does a file that is no text in its encoding.
TEST(IniFiles, WhatTheEncodingCannotHoldIsRefusedAndTheFileKept) {
  ScopedUiLanguage language("1028");
  tally::testing::ScratchFolder folder;
  const fs::path path = folder / "public.sys";
  const std::string big5 = "[\xA6\xD2\xB6\xD4]\r\nTitle=x\r\n";  // [考勤]
  Spit(path, big5);
  try {
    WriteIniString("考勤", "Title", "考勤汇总", path.string());
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 75);
    EXPECT_EQ(e.Description(),
              "設定檔 " + path.string() +
                  " 以 CP950 (Big5) 編碼儲存，無法寫入「汇」：這個字元不在該編碼中。");
  }
  EXPECT_EQ(FileBytes(path), big5);
  EXPECT_EQ(ReadIniString("考勤", "Title", path.string()), "x");
}

// public.sys as a folder: nothing is read (as from a missing file), and writing says what is
// wrong in the interface's language instead of the stream library's words.
TEST(IniFiles, AFolderInPlaceOfTheFileIsToldAsSuch) {
  tally::testing::ScratchFolder folder;
  const fs::path path = folder / "system" / "public.sys";
  fs::create_directories(path);
  for (const auto& [lang, text] :
       {std::pair<const char*, std::string>{"1028", "設定檔 " + path.string() +
                                                        " 是一個資料夾，不是檔案，設定無法儲存。"
                                                        "請刪除或改名該資料夾。"},
        {"2052", "设置文件 " + path.string() +
                     " 是一个文件夹，不是文件，设置无法保存。请删除或重命名该文件夹。"}}) {
    ScopedUiLanguage language(lang);
    EXPECT_EQ(ReadIniString("S", "K", path.string()), "");
    try {
      WriteIniString("S", "K", "V", path.string());
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 75);
      EXPECT_EQ(e.Description(), text);
    }
  }
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_TRUE(fs::is_empty(path));
}

// Several processes write their own sections at once: every key of every writer is there
// afterwards, and the file is whole.
TEST(IniFiles, ConcurrentWritersLoseNoSection) {
  tally::testing::ScratchFolder folder;
  const fs::path path = folder / "system" / "public.sys";
  constexpr int kWriters = 4, kKeys = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        for (int k = 0; k < kKeys; ++k)
          WriteIniString("Writer" + std::to_string(w), "Key" + std::to_string(k),
                         std::to_string(w * 1000 + k), path.string());
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(
          ReadIniString("Writer" + std::to_string(w), "Key" + std::to_string(k), path.string()),
          std::to_string(w * 1000 + k))
          << w << " " << k;
}

// A writer that keeps the folder locked makes the write fail with a message, not wait.
TEST(IniFiles, AWriterHoldingTheLockIsReportedNotWaitedFor) {
  tally::testing::ScratchFolder folder;
  const fs::path path = folder / "public.sys";
  Spit(path, "[S]\nK=old\n");
  const int fd = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const pid_t pid = ::fork();  // a lock of another process, as another program holds it
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int status = 2;
    try {
      WriteIniString("S", "K", "new", path.string());
      status = 1;
    } catch (const Error& e) {
      status =
          e.Description().find("another program keeps writing it") != std::string::npos ? 0 : 3;
    }
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(fd);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FileBytes(path), "[S]\nK=old\n");
}

// Through a symbolic link (relative, absolute, chained, dangling) the target is written and
// the link stays a link.
TEST(IniFiles, WritesThroughASymlinkReachItsTarget) {
  tally::testing::ScratchFolder folder;
  fs::create_directories(folder / "system");
  fs::create_directories(folder / "shared");
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it points at
    std::string target;
  } cases[] = {
      {"relative", {{"system/a.sys", "../shared/a.sys"}}, "shared/a.sys"},
      {"absolute", {{"system/b.sys", (folder.Path() / "shared/b.sys").string()}}, "shared/b.sys"},
      {"chained",
       {{"system/c.sys", "c2.sys"}, {"system/c2.sys", "../shared/c.sys"}},
       "shared/c.sys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Spit(folder / c.target, "[Other]\nKept=1\n");
    for (const auto& [link, to] : c.links) fs::create_symlink(to, folder / link);
    const fs::path path = folder / c.links.front().first;
    WriteIniString("S", "K", "V", path.string());
    EXPECT_EQ(FileBytes(folder / c.target), "[Other]\nKept=1\n[S]\nK=V\n");
    for (const auto& [link, to] : c.links) EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
    EXPECT_EQ(ReadIniString("S", "K", path.string()), "V");
  }
  fs::create_symlink("../shared/new.sys", folder / "system/dangling.sys");
  WriteIniString("S", "K", "V", (folder / "system/dangling.sys").string());
  EXPECT_TRUE(fs::is_symlink(folder / "system/dangling.sys"));
  EXPECT_EQ(FileBytes(folder / "shared/new.sys"), "[S]\nK=V\n");
}

// A FIFO or a device in the file's place: reading finds nothing without waiting, writing is
// refused with a message naming the file.
TEST(IniFiles, AFifoOrDeviceInPlaceOfTheFileIsRefused) {
  tally::testing::ScratchFolder folder;
  const fs::path fifo = folder / "fifo.sys";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const fs::path device = folder / "device.sys";
  fs::create_symlink("/dev/null", device);
  const struct {
    fs::path path;
    std::string shown;
    std::string kind;
  } cases[] = {{fifo, fifo.string(), "FIFO"}, {device, "/dev/null", "device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(ReadIniString("S", "K", c.path.string()), "");
    try {
      WriteIniString("S", "K", "V", c.path.string());
      ADD_FAILURE() << "written";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 75);
      EXPECT_EQ(e.Description(), "設定檔 " + c.shown + " 不是一般檔案（" + c.kind +
                                     "），設定無法儲存。請刪除它或改用其他檔案。");
    }
  }
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace tally::hostkit
