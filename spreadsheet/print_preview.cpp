#include "spreadsheet/print_preview.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/formula/calculator.h"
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

// $XDG_CACHE_HOME/tally/preview (or ~/.cache/...), emptied of earlier previews.
fs::path PreviewFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  fs::path base = cache && *cache ? fs::path(cache)
                  : home && *home ? fs::path(home) / ".cache"
                                  : fs::temp_directory_path();
  fs::path folder = base / "tally" / "preview";
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".pdf") fs::remove(entry.path(), ec);
  }
  return folder;
}

}  // namespace

void ShowPrintPreview(Worksheet& sheet) {
  auto viewer = UsableViewer();
  if (!viewer) return;
  TempDir dir;
  // The results shown are those a save would store, references to other sheets included.
  std::vector<SheetData*> all;
  for (int32_t i = 1; i <= sheet.Parent().SheetCount(); ++i)
    all.push_back(&sheet.Parent().Sheet(i).Data());
  formula::CalculateBook(sheet.Parent().Data(), all);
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
  // A viewer may hand the file on and return at once (the desktop's opener always does, a
  // program such as libreoffice does when it is running already): the PDF outlives this
  // call in the user's cache folder until the next preview.
  const fs::path kept = PreviewFolder() / (sheet.Parent().FullName().stem().string() + ".pdf");
  fs::copy_file(dir.path / "preview.pdf", kept, fs::copy_options::overwrite_existing);
  if (!viewer->desktopOpener) return RunViewer(*viewer, kept);
  OpenInViewer(*viewer, kept);
}

}  // namespace tally::sheet
