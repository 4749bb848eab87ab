#pragma once
// The spreadsheet application. The generators start it as the engine they link; callers that
// ask for it by name create it by ProgID "Excel.Application".

#include <filesystem>
#include <memory>
#include <vector>

#include "automation/object.h"
#include "spreadsheet/workbook.h"

namespace tally::sheet {

struct Clipboard;  // the engine's own; the system clipboard is never touched

class Application : public Object {
 public:
  Application();
  ~Application() override;

  bool Visible() const { return visible_; }
  // true saves every open workbook to its file and, where a viewer is set and there is a
  // display, opens it there.
  void SetVisible(bool visible);

  // Workbooks collection.
  Workbook& Open(const std::filesystem::path& path);  // Error 1004 naming the path
  void CloseAll();                                    // Workbooks.Close: without saving
  Workbook* ActiveWorkbook();                         // nullptr when none is open
  void CloseActiveWindow();  // ActiveWindow.Close: closes the active workbook unsaved

  void ClearClipboard();  // CutCopyMode = False
  Clipboard& GetClipboard();

  void Quit();  // closes every workbook without saving

 private:
  void Close(size_t index);

  bool visible_ = false;
  std::vector<std::unique_ptr<Workbook>> books_;
  // Closed books stay alive until the application goes, so references a caller still holds
  // raise "closed" errors instead of pointing nowhere.
  std::vector<std::unique_ptr<Workbook>> closed_;
  std::unique_ptr<Clipboard> clipboard_;
};

// Registers "Excel.Application" in this process (called by the engine library on load).
void RegisterApplicationFactory();

}  // namespace tally::sheet
