#include "tests/hostkit/memory_controls.h"

#include <algorithm>

#include "automation/error.h"

namespace tally::hostkit::testing {

void MemoryTree::AddNode(const std::string& parentKey, const std::string& key,
                         const std::string& text, int32_t image) {
  if (Node(key)) throw Error(35602, "Key is not unique in collection: " + key);
  if (!parentKey.empty() && !Node(parentKey)) throw Error(35601, "Element not found: " + parentKey);
  nodes_.push_back({key, text, parentKey, image, false});
}

void MemoryTree::SetExpanded(const std::string& key, bool expanded) {
  auto it =
      std::find_if(nodes_.begin(), nodes_.end(), [&](const TreeNode& n) { return n.key == key; });
  if (it == nodes_.end()) throw Error(35601, "Element not found: " + key);
  it->expanded = expanded;
}

std::optional<TreeNode> MemoryTree::Node(const std::string& key) const {
  for (const TreeNode& n : nodes_) {
    if (n.key == key) return n;
  }
  return std::nullopt;
}

void MemoryList::Clear() {
  items_.clear();
  selected_.clear();
}

void MemoryList::AddItem(const std::string& text) {
  items_.push_back(text);
  selected_.push_back(false);
}

void MemoryList::CheckIndex(int32_t index) const {
  if (index < 0 || index >= ListCount()) {
    throw Error(381, "Invalid property array index: " + std::to_string(index));
  }
}

std::string MemoryList::Item(int32_t index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

bool MemoryList::Selected(int32_t index) const {
  CheckIndex(index);
  return selected_[static_cast<size_t>(index)];
}

void MemoryList::SetSelected(int32_t index, bool selected) {
  CheckIndex(index);
  selected_[static_cast<size_t>(index)] = selected;
}

std::vector<std::string> MemoryWindow::ControlNames() const {
  std::vector<std::string> names;
  for (const auto& [name, text] : controls_) names.push_back(name);
  return names;
}

void MemoryWindow::SetControlText(const std::string& controlName, const std::string& text) {
  auto it = controls_.find(controlName);
  if (it == controls_.end()) throw Error(340, "Control does not exist: " + controlName);
  it->second = text;
}

std::string MemoryWindow::ControlText(const std::string& controlName) const {
  auto it = controls_.find(controlName);
  if (it == controls_.end()) throw Error(340, "Control does not exist: " + controlName);
  return it->second;
}

}  // namespace tally::hostkit::testing
