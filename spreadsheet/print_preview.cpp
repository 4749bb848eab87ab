#include "spreadsheet/print_preview.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/model.h"
#include "spreadsheet/viewer.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

extern char** environ;

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tally-preview-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
      throw Error(errc::kApplicationDefined, "print preview: cannot create a temporary folder");
    path = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw Error(errc::kApplicationDefined, "print preview: cannot start " + args[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Error(errc::kApplicationDefined, "print preview: " + args[0] + " failed");
}

}  // namespace

void ShowPrintPreview(Worksheet& sheet) {
  auto viewer = UsableViewer();
  if (!viewer) return;
  TempDir dir;
  // A workbook of this sheet alone, so the PDF holds its print area only.
  const BookData& book = sheet.Parent().Data();
  if (book.format != FileFormat::Xlsx && book.format != FileFormat::Xls) return;
  fs::path file = dir.path / (book.format == FileFormat::Xls ? "preview.xls" : "preview.xlsx");
  BookData single;
  single.format = book.format;
  single.date1904 = book.date1904;
  single.extras = book.extras;
  std::vector<const SheetData*> sheets{&sheet.Data()};
  WriteWorkbookFile(single, sheets, file);
  Run({"soffice", "--headless", "-env:UserInstallation=file://" + (dir.path / "profile").string(),
       "--convert-to", "pdf", "--outdir", dir.path.string(), file.string()});
  RunViewer(*viewer, dir.path / "preview.pdf");
}

}  // namespace tally::sheet
