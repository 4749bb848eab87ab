#pragma once
// OfficeArt records as the drawing records of a workbook hold them: an 8-byte
// header (version, instance, type, length) and a body; version 0xF marks a container.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tally::sheet::xls::art {

inline constexpr uint16_t kDggContainer = 0xF000;
inline constexpr uint16_t kBStoreContainer = 0xF001;
inline constexpr uint16_t kDgContainer = 0xF002;
inline constexpr uint16_t kSpgrContainer = 0xF003;
inline constexpr uint16_t kSpContainer = 0xF004;
inline constexpr uint16_t kSolverContainer = 0xF005;
inline constexpr uint16_t kFdgg = 0xF006;
inline constexpr uint16_t kBse = 0xF007;
inline constexpr uint16_t kFdg = 0xF008;
inline constexpr uint16_t kFsp = 0xF00A;
inline constexpr uint16_t kOpt = 0xF00B;
inline constexpr uint16_t kClientAnchor = 0xF010;
inline constexpr uint16_t kConnectorRule = 0xF012;
inline constexpr uint16_t kArcRule = 0xF014;
inline constexpr uint16_t kCalloutRule = 0xF017;
inline constexpr uint16_t kTertiaryOpt = 0xF122;

struct Header {
  uint16_t ver = 0, inst = 0, type = 0;
  uint32_t len = 0;
  bool Container() const { return ver == 0x0F; }
};

// The header at `at`; false when it does not fit in b.
bool ReadHeader(const std::vector<uint8_t>& b, size_t at, Header& h);

// Calls fn(offset of header, header, depth) for every record in [at, end), descending
// containers; fn returns false to stop. False when the records do not fit.
using Visitor = std::function<bool(size_t, const Header&, int)>;
bool Walk(const std::vector<uint8_t>& b, size_t at, size_t end, const Visitor& fn, int depth = 0);

// Offsets of the picture references (1-based BSE indices) of the OPT records in b.
void BlipOffsets(const std::vector<uint8_t>& b, std::vector<size_t>& out);

}  // namespace tally::sheet::xls::art
