#pragma once
// Small in-memory tree, list and window that behave like the toolkit's controls, so the
// components can be run without a display.

#include <map>
#include <string>
#include <vector>

#include "hostkit/control_interfaces.h"

namespace tally::hostkit::testing {

class MemoryTree : public TreeView {
 public:
  void Clear() override { nodes_.clear(); }
  void AddNode(const std::string& parentKey, const std::string& key, const std::string& text,
               int32_t image) override;
  void SetExpanded(const std::string& key, bool expanded) override;
  std::optional<TreeNode> Node(const std::string& key) const override;
  std::vector<TreeNode> Nodes() const override { return nodes_; }

 private:
  std::vector<TreeNode> nodes_;
};

class MemoryList : public ListBox {
 public:
  void Clear() override;
  void AddItem(const std::string& text) override;
  int32_t ListCount() const override { return static_cast<int32_t>(items_.size()); }
  std::string Item(int32_t index) const override;
  bool Selected(int32_t index) const override;
  void SetSelected(int32_t index, bool selected) override;
  const std::vector<std::string>& Items() const { return items_; }

 private:
  void CheckIndex(int32_t index) const;
  std::vector<std::string> items_;
  std::vector<bool> selected_;
};

class MemoryWindow : public ControlHost {
 public:
  explicit MemoryWindow(std::map<std::string, std::string> controls, std::string caption = {})
      : controls_(std::move(controls)), caption_(std::move(caption)) {}
  std::vector<std::string> ControlNames() const override;
  void SetControlText(const std::string& controlName, const std::string& text) override;
  std::string ControlText(const std::string& controlName) const override;
  void SetCaption(const std::string& text) override { caption_ = text; }
  const std::string& Caption() const { return caption_; }
  const std::map<std::string, std::string>& Controls() const { return controls_; }

 private:
  std::map<std::string, std::string> controls_;
  std::string caption_;
};

}  // namespace tally::hostkit::testing
