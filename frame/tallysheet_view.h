#pragma once
// The Qt Widgets face of frmTallysheet: one widget per designed control at its designed
// place, mirroring the control models and handing the user's actions to the window.

#include <functional>
#include <memory>

class QWidget;

namespace tally::frame {

class frmTallysheet;
class SheetWidget;

class TallysheetView {
 public:
  explicit TallysheetView(frmTallysheet& window);
  ~TallysheetView();
  TallysheetView(const TallysheetView&) = delete;
  TallysheetView& operator=(const TallysheetView&) = delete;

  void Show();
  void BringForward();
  void SyncCaption();
  QWidget* Widget() const;
  // What the window does while a statement of a report runs on a display: repaint and answer
  // its close box, no clicks or keys. Empty when nobody looks (offscreen).
  std::function<void()> BusyPump() const;

 private:
  frmTallysheet& window_;
  SheetWidget* widget_;  // owned; deleted later when an event of its own is running
};

}  // namespace tally::frame
