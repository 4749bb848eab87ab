// Settings files behave like the classic profile functions and keep what they do not touch.
#include "hostkit/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "automation/error.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"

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

}  // namespace
}  // namespace tally::hostkit
