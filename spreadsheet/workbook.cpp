#include "spreadsheet/workbook.h"

#include <algorithm>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/formula/calculator.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/model.h"

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;

void CheckWorkbookExtension(const fs::path& path) {
  const std::string ext = Lowered(path.extension().string());
  if (ext == ".xlsx" || ext == ".xlsm" || ext == ".xls") return;
  throw Error(errc::kApplicationDefined,
              path.string() + ": unknown workbook extension (use .xlsx or .xls)");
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
  // A workbook keeps the format it was read in whatever its name says, as spreadsheets
  // save it: an .xlsx file named .xls stays .xlsx content.
  CheckWorkbookExtension(path);
  data_->activeSheet = active_;
  std::vector<const SheetData*> sheets;
  std::vector<SheetData*> calculated;
  for (auto& s : sheets_) {
    sheets.push_back(&s->Data());
    calculated.push_back(&s->Data());
  }
  // Every formula gets its result before the file is written, as the spreadsheet
  // application has them calculated when it saves.
  formula::CalculateBook(*data_, calculated);
  // The codecs write through AtomicFile: the old file stays until the new one is complete.
  try {
    WriteWorkbookFile(*data_, sheets, path);
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    throw Error(errc::kApplicationDefined, path.string() + ": cannot save: " + e.what());
  }
  path_ = path;
}

}  // namespace tally::sheet
