#pragma once
// The window controls the host components fill. The Qt window implements them; tests use
// small in-memory implementations.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tally::hostkit {

struct TreeNode {
  std::string key;
  std::string text;
  std::string parentKey;  // "" for a root
  int32_t image = 0;
  bool expanded = false;
};

class TreeView {
 public:
  virtual ~TreeView() = default;
  virtual void Clear() = 0;
  // Error 35602 (key not unique) or 35601 (parent not found) as the toolkit raises them.
  virtual void AddNode(const std::string& parentKey, const std::string& key,
                       const std::string& text, int32_t image) = 0;
  virtual void SetExpanded(const std::string& key, bool expanded) = 0;
  virtual std::optional<TreeNode> Node(const std::string& key) const = 0;
  virtual std::vector<TreeNode> Nodes() const = 0;  // in insertion order
};

class ListBox {
 public:
  virtual ~ListBox() = default;
  virtual void Clear() = 0;
  virtual void AddItem(const std::string& text) = 0;
  virtual int32_t ListCount() const = 0;
  virtual std::string Item(int32_t index) const = 0;
  virtual bool Selected(int32_t index) const = 0;
  virtual void SetSelected(int32_t index, bool selected) = 0;
};

// A window whose controls LoadControlInfo captions: by control name.
class ControlHost {
 public:
  virtual ~ControlHost() = default;
  virtual std::vector<std::string> ControlNames() const = 0;
  virtual void SetControlText(const std::string& controlName, const std::string& text) = 0;
  virtual std::string ControlText(const std::string& controlName) const = 0;
  virtual void SetCaption(const std::string& text) = 0;  // the window's own caption
};

}  // namespace tally::hostkit
