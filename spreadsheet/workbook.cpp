#include "spreadsheet/workbook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/model.h"

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;

FileFormat FormatOfExtension(const fs::path& path) {
  const std::string ext = Lowered(path.extension().string());
  if (ext == ".xlsx" || ext == ".xlsm") return FileFormat::Xlsx;
  if (ext == ".xls") return FileFormat::Xls;
  throw Error(errc::kApplicationDefined,
              path.string() + ": unknown workbook extension (use .xlsx or .xls)");
}

// A unique empty file beside the target, so the final rename stays on one file system.
fs::path TemporaryBeside(const fs::path& target) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0)
    throw Error(errc::kApplicationDefined,
                target.string() + ": cannot create a temporary file in " + dir.string() + ": " +
                    std::generic_category().message(errno));
  ::close(fd);
  return fs::path(buf.data());
}

// The new file's bytes, then the folder entry, reach the disk before we call it saved.
void SyncToDisk(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Workbook::Workbook(Application* app, std::filesystem::path path, std::unique_ptr<BookData> data)
    : app_(app), path_(std::move(path)), data_(std::move(data)) {
  for (auto& s : data_->sheets) sheets_.push_back(std::make_unique<Worksheet>(this, std::move(s)));
  data_->sheets.clear();
  if (sheets_.empty())
    throw Error(errc::kApplicationDefined, path_.string() + ": the workbook has no sheets");
  active_ = std::clamp<int32_t>(data_->activeSheet, 0, static_cast<int32_t>(sheets_.size()) - 1);
}

Workbook::~Workbook() = default;

void Workbook::ThrowIfClosed() const {
  if (closed_)
    throw Error(errc::kApplicationDefined,
                path_.string() + ": the workbook has been closed; its sheets are gone");
}

Worksheet& Workbook::ActiveSheet() {
  ThrowIfClosed();
  return *sheets_[active_];
}

void Workbook::Activate(Worksheet& sheet) {
  active_ = IndexOf(sheet) - 1;
  for (auto& s : sheets_) s->Data().view.tabSelected = s.get() == &sheet;
}

int32_t Workbook::SheetCount() const {
  return static_cast<int32_t>(sheets_.size());
}

Worksheet& Workbook::Sheet(int32_t index) {
  ThrowIfClosed();
  if (index < 1 || index > SheetCount())
    throw Error(errc::kSubscriptOutOfRange, "Subscript out of range: sheet " +
                                                std::to_string(index) + " of " +
                                                std::to_string(SheetCount()));
  return *sheets_[index - 1];
}

Worksheet& Workbook::Sheet(const std::string& name) {
  ThrowIfClosed();
  for (auto& s : sheets_)
    if (formula::SameSheetName(s->Name(), name)) return *s;
  throw Error(errc::kSubscriptOutOfRange,
              "Subscript out of range: no sheet named \"" + name + "\"");
}

int32_t Workbook::IndexOf(const Worksheet& sheet) const {
  for (size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i].get() == &sheet) return static_cast<int32_t>(i) + 1;
  throw Error(errc::kSubscriptOutOfRange,
              "Subscript out of range: the sheet is not in this workbook");
}

FileFormat Workbook::Format() const {
  return data_->format;
}

Worksheet& Workbook::InsertSheet(int32_t index, std::unique_ptr<SheetData> data) {
  index = std::clamp<int32_t>(index, 1, SheetCount() + 1);
  auto it = sheets_.insert(sheets_.begin() + (index - 1),
                           std::make_unique<Worksheet>(this, std::move(data)));
  if (active_ >= index - 1) ++active_;
  for (DefinedName& n : data_->names)
    if (n.localSheet >= index - 1) ++n.localSheet;
  return **it;
}

void Workbook::Save() {
  SaveAs(path_);
}

void Workbook::SaveAs(const std::filesystem::path& path) {
  ThrowIfClosed();
  FileFormat format = FormatOfExtension(path);
  if (format != data_->format)
    throw Error(errc::kApplicationDefined, path.string() + ": a workbook read as ." +
                                               (data_->format == FileFormat::Xls ? "xls" : "xlsx") +
                                               " is saved in that format only");
  data_->activeSheet = active_;
  std::vector<const SheetData*> sheets;
  for (auto& s : sheets_) sheets.push_back(&s->Data());
  fs::path temp = TemporaryBeside(path);
  try {
    WriteWorkbookFile(*data_, sheets, temp);
    // Keep the permissions of the file we replace.
    std::error_code ec;
    auto perms = fs::status(path, ec).permissions();
    if (!ec && fs::exists(path, ec))
      fs::permissions(temp, perms, ec);
    else
      fs::permissions(temp,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read,
                      ec);
    SyncToDisk(temp);
    fs::rename(temp, path);
    SyncToDisk(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  } catch (const Error& e) {
    std::error_code ec;
    fs::remove(temp, ec);
    // The writers name the file they write: the user knows the target, not our temporary.
    std::string description = e.Description();
    const std::string tempName = temp.string();
    if (description.find(tempName) == std::string::npos) throw;
    for (size_t at; (at = description.find(tempName)) != std::string::npos;)
      description.replace(at, tempName.size(), path.string());
    throw Error(e.Number(), description, e.Source());
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw Error(errc::kApplicationDefined, path.string() + ": cannot save: " + e.what());
  }
  path_ = path;
}

}  // namespace tally::sheet
