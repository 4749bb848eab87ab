#pragma once
// The text of a cell in 8 bytes: up to 7 bytes held in place, longer texts in an immutable
// buffer shared by every copy (a copy is a pointer copy and a count), so filling a report
// with names and codes allocates nothing per cell and pasted blocks share their texts.

#include <bit>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tally::sheet {

class CellText {
 public:
  static constexpr size_t kInline = 7;

  CellText() noexcept = default;
  CellText(std::string_view s) { Assign(s); }
  CellText(const std::string& s) : CellText(std::string_view(s)) {}
  CellText(const char* s) : CellText(std::string_view(s)) {}
  CellText(const CellText& o) noexcept;
  CellText(CellText&& o) noexcept;
  CellText& operator=(const CellText& o) noexcept;
  CellText& operator=(CellText&& o) noexcept;
  CellText& operator=(std::string_view s);
  CellText& operator=(const std::string& s) { return *this = std::string_view(s); }
  CellText& operator=(const char* s) { return *this = std::string_view(s); }
  ~CellText() { Release(); }

  std::string_view view() const noexcept;
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  const char* data() const noexcept { return view().data(); }
  size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return size() == 0; }
  void clear() noexcept;
  // Copies share one buffer: a test of the sharing, not of the text.
  bool SharesBufferWith(const CellText& o) const noexcept;

  friend bool operator==(const CellText& a, const CellText& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const CellText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const CellText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const CellText& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }

 private:
  struct Shared;
  // Byte 0 holds (size << 1) | 1 for an inline text; otherwise the 8 bytes are a Shared*,
  // whose alignment keeps that bit clear.
  static_assert(std::endian::native == std::endian::little, "the inline tag sits in byte 0");
  static_assert(sizeof(void*) == 8, "the long form is one pointer");
  bool IsInline() const noexcept { return (bytes_[0] & 1) != 0; }
  Shared* Buffer() const noexcept;
  void Assign(std::string_view s);
  void Release() noexcept;

  alignas(8) unsigned char bytes_[8] = {1, 0, 0, 0, 0, 0, 0, 0};
};

std::ostream& operator<<(std::ostream& out, const CellText& text);

}  // namespace tally::sheet
