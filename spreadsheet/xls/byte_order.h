/*
 * Converts between numbers and bytes by shifting, so the result does not depend on the byte order
 * of the machine. The loads and stores work on raw pointers and check no bounds; callers must make
 * sure that enough bytes are there.
 */
#pragma once
// Little-endian loads and stores: every number in a compound file and a BIFF stream.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tally::sheet::xls {

inline uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Load32(const uint8_t* p) {
  // The casts come before the shifts: a byte of 0x80 or more, promoted to int, would overflow when
  // shifted by 24.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Load64(const uint8_t* p) {
  return Load32(p) | (uint64_t(Load32(p + 4)) << 32);
}
inline double LoadDouble(const uint8_t* p) {
  uint64_t bits = Load64(p);
  double value;
  // Copies the bit pattern; reading the integer through a double pointer would break the aliasing
  // rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Appends little-endian values to a byte vector.
class ByteSink {
 public:
  // Keeps a reference, so the vector must outlive the sink.
  explicit ByteSink(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    out_.push_back(uint8_t(v));
    out_.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void U64(uint64_t v) {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
  }
  void Double(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    U64(bits);
  }
  void Bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }
  void Zeros(size_t count) { out_.insert(out_.end(), count, 0); }
  size_t Size() const { return out_.size(); }
  std::vector<uint8_t>& Buffer() { return out_; }

 private:
  std::vector<uint8_t>& out_;
};

inline void Store16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v) {
  Store16(p, uint16_t(v));
  Store16(p + 2, uint16_t(v >> 16));
}

}  // namespace tally::sheet::xls
