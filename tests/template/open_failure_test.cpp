// A template that cannot be opened: the copy or the reader reports a status, and the user's
// text is chosen by that status in the interface's language, naming the template in Model.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/message_table.h"
#include "spreadsheet/codec.h"
#include "template/template_checks.h"
#include "template/template_format.h"
#include "tests/common/damaged_templates.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"

namespace tally::tmpl {
namespace {

namespace fs = std::filesystem;
using sheet::OpenStatus;

fs::path Sample(const std::string& name) {
  return fs::path(TALLY_SOURCE_DIR) / "samples" / "templates" / name;
}

// What the run meets: the copy's refusal first, else the reader's.
sheet::OpenError OpenFailure(const fs::path& path) {
  try {
    CheckTemplateFile(path);
    sheet::ReadWorkbookFile(path);
  } catch (const sheet::OpenError& failure) {
    return failure;
  }
  ADD_FAILURE() << path << " opened";
  return sheet::OpenError(OpenStatus::Ok, "");
}

// Every damaged template of both formats: its status, and the words the user reads for it in
// both languages, with the copy's path replaced by the template's.
TEST(OpenFailure, EachDamagedTemplateReportsItsStatusAndItsWords) {
  testing::ScratchFolder folder;
  for (const testing::DamagedTemplate& damaged :
       testing::DamagedTemplates(Sample("考勤月報表.xlsx"), Sample("考勤月報表.xls"))) {
    SCOPED_TRACE(damaged.name);
    const fs::path copy = folder / ("copy" + damaged.extension);
    const fs::path model = folder / ("Model" + damaged.extension);
    ASSERT_TRUE(testing::WriteBytes(copy, damaged.bytes));
    const sheet::OpenError failure = OpenFailure(copy);
    EXPECT_EQ(failure.Status(), damaged.status) << failure.Description();
    EXPECT_EQ(failure.Number(), errc::kApplicationDefined);

    const Error traditional = AboutTemplate(failure, model, copy, res::kTraditional);
    EXPECT_EQ(traditional.Number(), failure.Number());
    EXPECT_EQ(traditional.Description().rfind(
                  "無法讀取模版文件 " + model.string() + "：" + damaged.reason, 0),
              0u)
        << traditional.Description();
    const Error simplified = AboutTemplate(failure, model, copy, res::kSimplified);
    EXPECT_EQ(simplified.Description().rfind("无法读取模版文件 " + model.string() + "：", 0), 0u)
        << simplified.Description();
    EXPECT_EQ(simplified.Description().find(damaged.reason), std::string::npos)
        << simplified.Description();
    for (const Error& told : {traditional, simplified}) {
      EXPECT_EQ(told.Description().find(copy.string()), std::string::npos) << told.Description();
    }
  }
}

// The words come from the status alone: an English description saying something else, or in
// another wording, changes nothing; the detail follows the words, with the template's path.
TEST(OpenFailure, TheWordsFollowTheStatusNotTheEnglishDescription) {
  const fs::path copy = "/reports/Excel/copy.xlsx";
  const fs::path model = "/reports/Model/月報.xlsx";
  struct Case {
    OpenStatus status;
    std::string detail;
    int16_t language;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {OpenStatus::Encrypted, "", res::kTraditional,
       "活頁簿設有開啟密碼；請在試算表程式中開啟它，移除密碼後再儲存"},
      {OpenStatus::Encrypted, "", res::kSimplified,
       "工作簿设有打开密码；请在电子表格程序中打开它，删除密码后再保存"},
      {OpenStatus::UnsupportedVersion, "", res::kTraditional,
       "不支援 Excel 5.0/95 或更舊的活頁簿；請將模版另存為 Excel 97-2003 或 .xlsx"},
      {OpenStatus::DamagedContent,
       copy.string() + ": xl/worksheets/sheet1.xml: cell B7: bad number", res::kTraditional,
       "活頁簿的內容已損壞：xl/worksheets/sheet1.xml: cell B7: bad number"},
      {OpenStatus::DamagedContent, "part of " + copy.string(), res::kSimplified,
       "工作簿的内容已损坏：part of " + model.string()},
      {OpenStatus::TooLarge, "80 MiB > 64 MiB", res::kSimplified,
       "文件太大，不能作为模版：80 MiB > 64 MiB"},
      {OpenStatus::NotAFile, "", res::kTraditional, "這不是檔案（資料夾或裝置），不是活頁簿"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const sheet::OpenError failure(c.status, copy.string() + ": the file is empty", c.detail);
    const std::string lead =
        c.language == res::kSimplified ? "无法读取模版文件 " : "無法讀取模版文件 ";
    EXPECT_EQ(AboutTemplate(failure, model, copy, c.language).Description(),
              lead + model.string() + "：" + c.reason);
  }
}

// An error without a status (not from a reader) is shown as it was written, paths mended.
TEST(OpenFailure, AnErrorWithoutStatusKeepsItsText) {
  const Error plain(errc::kPathFileAccessError, "/x/Excel/c.xls: Path/File access error");
  EXPECT_EQ(
      AboutTemplate(plain, "/x/Model/m.xls", "/x/Excel/c.xls", res::kTraditional).Description(),
      "無法讀取模版文件 /x/Model/m.xls：Path/File access error");
}

}  // namespace
}  // namespace tally::tmpl
