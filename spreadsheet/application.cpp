#include "spreadsheet/application.h"

#include <optional>
#include <system_error>

#include "automation/error.h"
#include "automation/registry.h"
#include "spreadsheet/clipboard.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/formula/calculator.h"
#include "spreadsheet/model.h"
#include "spreadsheet/viewer.h"

namespace tally::sheet {

Application::Application() : clipboard_(std::make_unique<Clipboard>()) {}

Application::~Application() = default;

void Application::SetVisible(bool visible) {
  visible_ = visible;
  if (!visible) return;
  // There is no window to show the workbooks in: they reach the user through their files.
  for (auto& book : books_) book->Save();
  auto viewer = UsableViewer();
  if (!viewer) return;
  // Every book is offered to the viewer; the first refusal is told after the others.
  std::optional<ViewerError> refused;
  for (auto& book : books_) {
    try {
      OpenInViewer(*viewer, book->FullName());
    } catch (const ViewerError& error) {
      if (!refused) refused = error;
    }
  }
  if (refused) throw *refused;
}

Workbook& Application::Open(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  for (auto& book : books_) {
    std::error_code ec2;
    if (std::filesystem::equivalent(book->FullName(), path, ec2)) return *book;
  }
  if (!std::filesystem::exists(path, ec))
    throw Error(errc::kApplicationDefined,
                "\"" + path.string() + "\" could not be found: check the spelling of the file " +
                    "name and that the file location is correct");
  auto data = ReadWorkbookFile(path);
  // As a spreadsheet application does with a file that asks for it or stores no results:
  // calculated on open, so formula cells read alike whichever writer made the file.
  if (data->calculateOnOpen || formula::StoresMissingResults(*data)) {
    std::vector<SheetData*> sheets;
    for (auto& s : data->sheets) sheets.push_back(s.get());
    formula::CalculateBook(*data, sheets);
  }
  books_.push_back(std::make_unique<Workbook>(this, ec ? path : canonical, std::move(data)));
  return *books_.back();
}

void Application::Close(size_t index) {
  books_[index]->MarkClosed();
  closed_.push_back(std::move(books_[index]));
  books_.erase(books_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Application::CloseAll() {
  while (!books_.empty()) Close(books_.size() - 1);
  ClearClipboard();
}

Workbook* Application::ActiveWorkbook() {
  return books_.empty() ? nullptr : books_.back().get();
}

void Application::CloseActiveWindow() {
  if (books_.empty()) return;
  if (clipboard_->book == &books_.back()->Data()) ClearClipboard();
  Close(books_.size() - 1);
}

void Application::ClearClipboard() {
  *clipboard_ = Clipboard{};
}

Clipboard& Application::GetClipboard() {
  return *clipboard_;
}

void Application::Quit() {
  CloseAll();
}

void RegisterApplicationFactory() {
  RegisterFactory("Excel.Application",
                  [] { return std::static_pointer_cast<Object>(std::make_shared<Application>()); });
}

namespace {
// The engine answers its ProgID as soon as the library is loaded.
const bool registered = (RegisterApplicationFactory(), true);
}  // namespace

}  // namespace tally::sheet
