#pragma once
// The selection window's controls as values the window logic works on. The Qt view mirrors
// them (SetViewSync) and forwards the user's actions to the window; scripted runs and tests
// drive the same objects without a view.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "automation/variant.h"
#include "frame/dialogs.h"
#include "frame/window_layout.h"
#include "hostkit/control_interfaces.h"

namespace tally::frame {

class Control {
 public:
  explicit Control(ControlSpec spec);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const ControlSpec& Spec() const { return spec_; }
  const std::string& Name() const { return spec_.name; }
  const std::string& Tag() const { return spec_.tag; }
  ControlKind Kind() const { return spec_.kind; }

  // Caption of labels and buttons, text of text boxes, combo boxes and spinners' buddies.
  const std::string& Text() const { return text_; }
  virtual void SetText(const std::string& text);

  // The view's callback, run after every change of the control's state.
  void SetViewSync(std::function<void()> sync) { viewSync_ = std::move(sync); }

 protected:
  void Changed();

 private:
  ControlSpec spec_;
  std::string text_;
  std::function<void()> viewSync_;
};

class TextBoxModel : public Control {
 public:
  using Control::Control;
  // Program writes (spinners, LoadControlInfo) ignore the lock and the length limit.
  void SetText(const std::string& text) override;
  // The user typing: refused when locked (Error 383), cut to the length limit.
  void Type(const std::string& text);
  // Focus entering: the whole text is selected.
  void Focus();
  int32_t SelStart() const { return selStart_; }
  int32_t SelLength() const { return selLength_; }
  void SetOnChange(std::function<void()> reaction) { onChange_ = std::move(reaction); }

 private:
  int32_t selStart_ = 0;
  int32_t selLength_ = 0;
  std::function<void()> onChange_;
};

class SpinnerModel : public Control {
 public:
  SpinnerModel(ControlSpec spec, TextBoxModel* buddy);
  int32_t Value() const { return value_; }
  // Error 380 (invalid property value) outside minimum..maximum; else the buddy's text.
  void SetValue(int32_t value);

 private:
  TextBoxModel* buddy_;
  int32_t value_;
};

class DatePickerModel : public Control {
 public:
  explicit DatePickerModel(ControlSpec spec);
  Date Value() const { return value_; }
  void SetValue(Date value);

 private:
  Date value_;
};

class ComboBoxModel : public Control {
 public:
  using Control::Control;
  void Clear();
  void AddItem(const std::string& text);
  const std::vector<std::string>& Items() const { return items_; }
  int32_t ListIndex() const { return listIndex_; }  // -1 when nothing is picked
  void SetListIndex(int32_t index);                 // Error 380 outside the items
  // Picks the first item with that text; Error 380 when there is none (list only).
  void Choose(const std::string& text);

 private:
  std::vector<std::string> items_;
  int32_t listIndex_ = -1;
};

class TreeModel : public Control, public hostkit::TreeView {
 public:
  using Control::Control;
  void Clear() override;
  void AddNode(const std::string& parentKey, const std::string& key, const std::string& text,
               int32_t image) override;
  void SetExpanded(const std::string& key, bool expanded) override;
  std::optional<hostkit::TreeNode> Node(const std::string& key) const override;
  std::vector<hostkit::TreeNode> Nodes() const override { return nodes_; }

  const std::vector<hostkit::TreeNode>& NodeList() const { return nodes_; }
  // Counts of changes other than appended nodes, so a view can follow in steps.
  uint64_t ClearRevision() const { return clearRevision_; }
  uint64_t ExpansionRevision() const { return expansionRevision_; }

 private:
  std::vector<hostkit::TreeNode> nodes_;
  uint64_t clearRevision_ = 0;
  uint64_t expansionRevision_ = 0;
};

class ListModel : public Control, public hostkit::ListBox {
 public:
  using Control::Control;
  void Clear() override;
  void AddItem(const std::string& text) override;
  int32_t ListCount() const override { return static_cast<int32_t>(items_.size()); }
  std::string Item(int32_t index) const override;  // Error 381 outside the list
  bool Selected(int32_t index) const override;
  void SetSelected(int32_t index, bool selected) override;

  const std::vector<std::string>& Items() const { return items_; }
  std::vector<int32_t> SelectedIndices() const;
  int32_t SelCount() const;
  // Replaces the selection; Error 381 for an index outside the list.
  void SetSelection(const std::vector<int32_t>& indices);
  bool HasFocus() const { return focus_; }
  void SetFocus(bool focus);
  // Counts of changes other than appended items, so a view can follow in steps.
  uint64_t ClearRevision() const { return clearRevision_; }
  uint64_t SelectionRevision() const { return selectionRevision_; }

 private:
  std::vector<std::string> items_;
  std::vector<bool> selected_;
  bool focus_ = false;
  uint64_t clearRevision_ = 0;
  uint64_t selectionRevision_ = 0;
};

class StatusBarModel : public Control {
 public:
  explicit StatusBarModel(ControlSpec spec, int panels = 2);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  const std::string& PanelText(int index) const;  // 1-based, as the toolkit counts panels
  void SetPanelText(int index, const std::string& text);
  // Runs after every change of the first panel (scripted runs report it).
  void SetOnFirstPanelChange(std::function<void(const std::string&)> listener) {
    listener_ = std::move(listener);
  }

 private:
  std::vector<std::string> panels_;
  std::function<void(const std::string&)> listener_;
};

// The generators set the value once per record; the view and the listener hear of it only
// when what a bar shows changes visibly: a new whole percent, at least kRepaintInterval after
// the last update, or a change of range or visibility.
class ProgressModel : public Control, public ProgressBar {
 public:
  static constexpr std::chrono::milliseconds kRepaintInterval{50};

  using Control::Control;
  void SetVisible(bool visible) override;
  void SetRange(int32_t min, int32_t max) override;
  void SetValue(int32_t value) override;
  bool Visible() const { return visible_; }
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Value() const { return value_; }
  // Runs with the value and maximum whenever the view is brought up to date.
  void SetOnShownChange(std::function<void(int32_t value, int32_t max)> listener) {
    listener_ = std::move(listener);
  }

 private:
  int32_t Percent(int32_t value) const;
  void Show();

  bool visible_ = false;
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t value_ = 0;
  int32_t shownValue_ = 0;
  int32_t shownPercent_ = 0;
  std::chrono::steady_clock::time_point shownAt_{};
  std::function<void(int32_t, int32_t)> listener_;
};

}  // namespace tally::frame
