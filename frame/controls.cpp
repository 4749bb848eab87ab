#include "frame/controls.h"

#include <algorithm>

#include "automation/error.h"

namespace tally::frame {

namespace {

constexpr int32_t kInvalidArrayIndex = 381;
constexpr int32_t kReadOnly = 383;

// Characters, not bytes: the boxes' limits count what the user sees.
size_t CodePoints(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string FirstCodePoints(const std::string& text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

}  // namespace

Control::Control(ControlSpec spec) : spec_(std::move(spec)), text_(spec_.text) {}

void Control::SetText(const std::string& text) {
  if (text_ == text) return;
  text_ = text;
  Changed();
}

void Control::Changed() {
  if (viewSync_) viewSync_();
}

void TextBoxModel::SetText(const std::string& text) {
  if (Text() == text) return;
  Control::SetText(text);
  selStart_ = static_cast<int32_t>(CodePoints(text));
  selLength_ = 0;
  if (onChange_) onChange_();
}

void TextBoxModel::Type(const std::string& text) {
  if (Spec().locked) {
    throw Error(kReadOnly, "The box " + Name() + " is locked");
  }
  std::string kept = text;
  if (Spec().maxLength > 0 && CodePoints(kept) > static_cast<size_t>(Spec().maxLength)) {
    kept = FirstCodePoints(kept, static_cast<size_t>(Spec().maxLength));
  }
  SetText(kept);
}

void TextBoxModel::Focus() {
  selStart_ = 0;
  selLength_ = static_cast<int32_t>(CodePoints(Text()));
}

SpinnerModel::SpinnerModel(ControlSpec spec, TextBoxModel* buddy)
    : Control(std::move(spec)), buddy_(buddy), value_(Spec().minimum) {}

void SpinnerModel::SetValue(int32_t value) {
  if (value < Spec().minimum || value > Spec().maximum) {
    throw Error(errc::kInvalidPropertyValue, "Invalid property value: " + std::to_string(value) +
                                                 " is outside " + std::to_string(Spec().minimum) +
                                                 " to " + std::to_string(Spec().maximum) + " (" +
                                                 Name() + ")");
  }
  value_ = value;
  Changed();
  if (buddy_) buddy_->SetText(std::to_string(value));
}

DatePickerModel::DatePickerModel(ControlSpec spec) : Control(std::move(spec)) {}

void DatePickerModel::SetValue(Date value) {
  if (value_ == value) return;
  value_ = value;
  Changed();
}

void ComboBoxModel::Clear() {
  items_.clear();
  listIndex_ = -1;
  Control::SetText("");
  Changed();
}

void ComboBoxModel::AddItem(const std::string& text) {
  items_.push_back(text);
  Changed();
}

void ComboBoxModel::SetListIndex(int32_t index) {
  if (index < -1 || index >= static_cast<int32_t>(items_.size())) {
    throw Error(errc::kInvalidPropertyValue,
                "Invalid property value: no entry " + std::to_string(index) + " in " + Name());
  }
  listIndex_ = index;
  Control::SetText(index < 0 ? std::string() : items_[static_cast<size_t>(index)]);
  Changed();
}

void ComboBoxModel::Choose(const std::string& text) {
  auto it = std::find(items_.begin(), items_.end(), text);
  if (it == items_.end()) {
    throw Error(errc::kInvalidPropertyValue,
                "Invalid property value: " + Name() + " has no entry \"" + text + "\"");
  }
  SetListIndex(static_cast<int32_t>(it - items_.begin()));
}

void TreeModel::Clear() {
  nodes_.clear();
  ++clearRevision_;
  Changed();
}

void TreeModel::AddNode(const std::string& parentKey, const std::string& key,
                        const std::string& text, int32_t image) {
  if (Node(key)) throw Error(errc::kKeyNotUnique, "Key is not unique in collection: " + key);
  if (!parentKey.empty() && !Node(parentKey)) {
    throw Error(errc::kElementNotFound, "Element not found: " + parentKey);
  }
  nodes_.push_back(hostkit::TreeNode{key, text, parentKey, image, false});
  Changed();
}

void TreeModel::SetExpanded(const std::string& key, bool expanded) {
  for (auto& node : nodes_) {
    if (node.key == key) {
      node.expanded = expanded;
      ++expansionRevision_;
      Changed();
      return;
    }
  }
  throw Error(errc::kElementNotFound, "Element not found: " + key);
}

std::optional<hostkit::TreeNode> TreeModel::Node(const std::string& key) const {
  for (const auto& node : nodes_) {
    if (node.key == key) return node;
  }
  return std::nullopt;
}

void ListModel::Clear() {
  items_.clear();
  selected_.clear();
  ++clearRevision_;
  Changed();
}

void ListModel::AddItem(const std::string& text) {
  items_.push_back(text);
  selected_.push_back(false);
  Changed();
}

std::string ListModel::Item(int32_t index) const {
  if (index < 0 || index >= ListCount()) {
    throw Error(kInvalidArrayIndex, "Invalid property array index: " + std::to_string(index));
  }
  return items_[static_cast<size_t>(index)];
}

bool ListModel::Selected(int32_t index) const {
  if (index < 0 || index >= ListCount()) {
    throw Error(kInvalidArrayIndex, "Invalid property array index: " + std::to_string(index));
  }
  return selected_[static_cast<size_t>(index)];
}

void ListModel::SetSelected(int32_t index, bool selected) {
  if (index < 0 || index >= ListCount()) {
    throw Error(kInvalidArrayIndex, "Invalid property array index: " + std::to_string(index));
  }
  selected_[static_cast<size_t>(index)] = selected;
  ++selectionRevision_;
  Changed();
}

std::vector<int32_t> ListModel::SelectedIndices() const {
  std::vector<int32_t> indices;
  for (size_t i = 0; i < selected_.size(); ++i) {
    if (selected_[i]) indices.push_back(static_cast<int32_t>(i));
  }
  return indices;
}

int32_t ListModel::SelCount() const {
  return static_cast<int32_t>(std::count(selected_.begin(), selected_.end(), true));
}

void ListModel::SetSelection(const std::vector<int32_t>& indices) {
  for (int32_t index : indices) {
    if (index < 0 || index >= ListCount()) {
      throw Error(kInvalidArrayIndex, "Invalid property array index: " + std::to_string(index));
    }
  }
  std::fill(selected_.begin(), selected_.end(), false);
  for (int32_t index : indices) selected_[static_cast<size_t>(index)] = true;
  ++selectionRevision_;
  Changed();
}

void ListModel::SetFocus(bool focus) {
  focus_ = focus;
  Changed();
}

StatusBarModel::StatusBarModel(ControlSpec spec, int panels)
    : Control(std::move(spec)), panels_(static_cast<size_t>(std::max(panels, 1))) {}

const std::string& StatusBarModel::PanelText(int index) const {
  if (index < 1 || index > PanelCount()) {
    throw Error(kInvalidArrayIndex, "Invalid property array index: panel " + std::to_string(index));
  }
  return panels_[static_cast<size_t>(index - 1)];
}

void StatusBarModel::SetPanelText(int index, const std::string& text) {
  if (index < 1 || index > PanelCount()) {
    throw Error(kInvalidArrayIndex, "Invalid property array index: panel " + std::to_string(index));
  }
  panels_[static_cast<size_t>(index - 1)] = text;
  Changed();
  if (index == 1 && listener_) listener_(text);
}

void ProgressModel::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Show();
}

void ProgressModel::SetRange(int32_t min, int32_t max) {
  if (min > max) {
    throw Error(errc::kInvalidPropertyValue, "Invalid property value: progress range " +
                                                 std::to_string(min) + " to " +
                                                 std::to_string(max));
  }
  min_ = min;
  max_ = max;
  value_ = std::clamp(value_, min_, max_);
  Show();
}

void ProgressModel::SetValue(int32_t value) {
  if (value < min_ || value > max_) {
    throw Error(errc::kInvalidPropertyValue,
                "Invalid property value: progress " + std::to_string(value) + " outside " +
                    std::to_string(min_) + " to " + std::to_string(max_));
  }
  value_ = value;
  if (value == shownValue_) return;
  // Once per record: only a visible change reaches the view.
  if (Percent(value) != shownPercent_ || value == max_ ||
      std::chrono::steady_clock::now() - shownAt_ >= kRepaintInterval) {
    Show();
  }
}

int32_t ProgressModel::Percent(int32_t value) const {
  if (max_ <= min_) return 100;
  return static_cast<int32_t>(int64_t{100} * (value - min_) / (int64_t{max_} - min_));
}

void ProgressModel::Show() {
  shownValue_ = value_;
  shownPercent_ = Percent(value_);
  shownAt_ = std::chrono::steady_clock::now();
  Changed();
  if (listener_) listener_(value_, max_);
}

}  // namespace tally::frame
