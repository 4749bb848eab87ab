#pragma once
// A formula and the 8-byte handle cells hold it by. Formulas are immutable once made, so
// every copy of a cell (pastes, copied sheets) shares one; an edit makes a new one.

#include <cstddef>
#include <string>

namespace tally::sheet {

// What a formula is; its result belongs to the cell (Cell::result), since cells share this.
struct Formula {
  std::string text;      // A1 notation, no leading "="
  std::string arrayRef;  // "" or the area an array formula spans ("B2:C5")
};

class FormulaRef {
 public:
  FormulaRef() noexcept = default;
  FormulaRef(std::nullptr_t) noexcept {}
  FormulaRef(const FormulaRef& o) noexcept;
  FormulaRef(FormulaRef&& o) noexcept : node_(o.node_) { o.node_ = nullptr; }
  FormulaRef& operator=(const FormulaRef& o) noexcept;
  FormulaRef& operator=(FormulaRef&& o) noexcept;
  FormulaRef& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  ~FormulaRef() { reset(); }

  const Formula* get() const noexcept;
  const Formula* operator->() const noexcept { return get(); }
  const Formula& operator*() const noexcept { return *get(); }
  explicit operator bool() const noexcept { return node_ != nullptr; }
  void reset() noexcept;

  friend bool operator==(const FormulaRef& a, const FormulaRef& b) noexcept {
    return a.node_ == b.node_;
  }
  friend bool operator==(const FormulaRef& a, std::nullptr_t) noexcept {
    return a.node_ == nullptr;
  }

 private:
  struct Node;
  friend FormulaRef MakeFormula(std::string text, std::string arrayRef);
  explicit FormulaRef(Node* node) noexcept : node_(node) {}
  Node* node_ = nullptr;
};

// The one way to make a formula.
FormulaRef MakeFormula(std::string text, std::string arrayRef = {});

}  // namespace tally::sheet
