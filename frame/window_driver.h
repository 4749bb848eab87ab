#pragma once
// What a host drives in a plug-in's selection window without clicking: the launcher's
// scripted runs. Header-only on purpose: the host reaches the window inside the plug-in
// library through these virtual calls and links none of the plug-in's code.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/variant.h"
#include "hostkit/control_interfaces.h"

namespace tally::frame {

// A snapshot of what the window shows, for the scripted runs' "state" event.
struct WindowState {
  std::string yearText;       // TxtYear
  std::string monthText;      // TxtMonth
  std::optional<Date> begin;  // dtpBeginDate (monthly window only)
  std::optional<Date> end;    // dtpEndDate
  std::vector<hostkit::TreeNode> tree;
  std::vector<std::string> items;  // lstEmpInfo
  std::vector<int32_t> selected;   // 0-based
  std::string nodeCondition;
  std::string status;  // first status-bar panel
  // Summary window only.
  std::optional<std::vector<std::string>> wageTypes;  // CmbWageType items
  std::optional<std::string> wageType;                // the picked entry's text
  std::optional<std::string> title;                   // TextTitle
};

class WindowDriver {
 public:
  virtual ~WindowDriver() = default;

  virtual bool IsLoaded() const = 0;
  // The spinners: Error 380 (invalid property value) for a value outside their range.
  virtual void SpinYear(int32_t year) = 0;
  virtual void SpinMonth(int32_t month) = 0;
  // The date pickers (monthly window); Error 438 in a window without them.
  virtual void SetBeginDate(Date date) = 0;
  virtual void SetEndDate(Date date) = 0;
  // Node click; Error 35601 naming the key when the tree has no such node.
  virtual void ClickNode(const std::string& key) = 0;
  // Replace the list's selection, then the list click; Error 381 for an index outside it.
  virtual void SelectItems(const std::vector<int32_t>& indices) = 0;
  virtual void SelectAll() = 0;
  virtual void SelectNone() = 0;
  // Typing into a text box (TxtEmpID, TxtEmployee, TextTitle): focus, then the new text
  // replaces the selected old one, cut to the box's limit. Error 730 for an unknown box.
  virtual void TypeInto(const std::string& control, const std::string& text) = 0;
  // Enter in TxtEmpID or TxtEmployee: the search.
  virtual void PressEnter(const std::string& control) = 0;
  // Picking an entry of a drop-down list (CmbWageType); Error 380 when it has no such entry.
  virtual void ChooseEntry(const std::string& control, const std::string& text) = 0;
  virtual void Confirm() = 0;
  // cmdClose: unload (settings written) and the window goes away.
  virtual void Close() = 0;

  virtual WindowState State() const = 0;
  virtual std::string StatusText() const = 0;

  // Runs on every change of the first status-bar panel.
  virtual void SetStatusListener(std::function<void(const std::string&)> listener) = 0;
  // Runs while the progress bar is visible, each time its view is brought up to date.
  virtual void SetProgressListener(std::function<void(int32_t value, int32_t max)> listener) = 0;
  // Runs after each generator call of the confirm command: its result and output path.
  virtual void SetReportListener(std::function<void(int32_t, const std::string&)> listener) = 0;
  // Runs when the window has unloaded (close button, close box or Close()).
  virtual void SetClosedListener(std::function<void()> listener) = 0;
};

// Implemented by KQ: the host asks the plug-in object for its window.
class WindowSource {
 public:
  virtual ~WindowSource() = default;
  virtual std::shared_ptr<WindowDriver> SelectionWindow() = 0;
};

}  // namespace tally::frame
