#include "spreadsheet/formula_ref.h"

#include <atomic>
#include <memory>

namespace tally::sheet {

struct FormulaRef::Node {
  std::atomic<uint32_t> refs{1};
  Formula value;
};

FormulaRef MakeFormula(std::string text, std::string arrayRef) {
  auto node = std::make_unique<FormulaRef::Node>();
  node->value.text = std::move(text);
  node->value.arrayRef = std::move(arrayRef);
  return FormulaRef(node.release());
}

const Formula* FormulaRef::get() const noexcept {
  return node_ ? &node_->value : nullptr;
}

FormulaRef::FormulaRef(const FormulaRef& o) noexcept : node_(o.node_) {
  if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
}

FormulaRef& FormulaRef::operator=(const FormulaRef& o) noexcept {
  if (o.node_) o.node_->refs.fetch_add(1, std::memory_order_relaxed);
  reset();
  node_ = o.node_;
  return *this;
}

FormulaRef& FormulaRef::operator=(FormulaRef&& o) noexcept {
  if (this != &o) {
    reset();
    node_ = o.node_;
    o.node_ = nullptr;
  }
  return *this;
}

void FormulaRef::reset() noexcept {
  if (node_ && node_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    std::unique_ptr<Node> last(node_);  // the last holder frees it
  node_ = nullptr;
}

}  // namespace tally::sheet
