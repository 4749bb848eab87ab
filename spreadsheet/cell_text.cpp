#include "spreadsheet/cell_text.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

namespace tally::sheet {

// Header of a long text; its bytes follow it in the same allocation.
struct CellText::Shared {
  std::atomic<uint32_t> refs;
  uint32_t size;
  char* Chars() { return reinterpret_cast<char*>(this + 1); }
};

CellText::Shared* CellText::Buffer() const noexcept {
  Shared* p;
  std::memcpy(&p, bytes_, sizeof p);
  return p;
}

void CellText::Assign(std::string_view s) {
  if (s.size() <= kInline) {
    bytes_[0] = static_cast<unsigned char>((s.size() << 1) | 1);
    if (!s.empty()) std::memcpy(bytes_ + 1, s.data(), s.size());
    return;
  }
  if (s.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("cell text");
  void* raw = ::operator new(sizeof(Shared) + s.size());
  Shared* p = ::new (raw) Shared{{1}, static_cast<uint32_t>(s.size())};
  std::memcpy(p->Chars(), s.data(), s.size());
  std::memcpy(bytes_, &p, sizeof p);
}

void CellText::Release() noexcept {
  if (!IsInline()) {
    Shared* p = Buffer();
    if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      p->~Shared();
      ::operator delete(p);
    }
  }
  bytes_[0] = 1;
}

CellText::CellText(const CellText& o) noexcept {
  std::memcpy(bytes_, o.bytes_, sizeof bytes_);
  if (!IsInline()) Buffer()->refs.fetch_add(1, std::memory_order_relaxed);
}

CellText::CellText(CellText&& o) noexcept {
  std::memcpy(bytes_, o.bytes_, sizeof bytes_);
  o.bytes_[0] = 1;
}

CellText& CellText::operator=(const CellText& o) noexcept {
  if (this == &o) return *this;
  if (!o.IsInline()) o.Buffer()->refs.fetch_add(1, std::memory_order_relaxed);
  Release();
  std::memcpy(bytes_, o.bytes_, sizeof bytes_);
  return *this;
}

CellText& CellText::operator=(CellText&& o) noexcept {
  if (this == &o) return *this;
  Release();
  std::memcpy(bytes_, o.bytes_, sizeof bytes_);
  o.bytes_[0] = 1;
  return *this;
}

CellText& CellText::operator=(std::string_view s) {
  // The view may point into this text's own buffer: build the new one before letting go.
  CellText fresh(s);
  return *this = std::move(fresh);
}

std::string_view CellText::view() const noexcept {
  if (IsInline())
    return {reinterpret_cast<const char*>(bytes_ + 1), static_cast<size_t>(bytes_[0] >> 1)};
  Shared* p = Buffer();
  return {p->Chars(), p->size};
}

void CellText::clear() noexcept {
  Release();
}

bool CellText::SharesBufferWith(const CellText& o) const noexcept {
  return !IsInline() && !o.IsInline() && Buffer() == o.Buffer();
}

std::ostream& operator<<(std::ostream& out, const CellText& text) {
  return out << text.view();
}

}  // namespace tally::sheet
