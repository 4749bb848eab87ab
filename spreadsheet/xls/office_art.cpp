/*
 * Reads OfficeArt headers and walks their nested records depth first; BlipOffsets uses the walk to
 * find picture references. A container may claim more bytes than the buffer holds, and then the
 * children present are visited, but any other record must fit.
 */
#include "spreadsheet/xls/office_art.h"

#include <algorithm>

#include "spreadsheet/xls/byte_order.h"

namespace tally::sheet::xls::art {

bool ReadHeader(const std::vector<uint8_t>& b, size_t at, Header& h) {
  if (at + 8 > b.size()) return false;
  uint16_t vi = Load16(&b[at]);
  h.ver = vi & 0x0F;
  h.inst = vi >> 4;
  h.type = Load16(&b[at + 2]);
  h.len = Load32(&b[at + 4]);
  return at + 8 + h.len <= b.size() || h.Container();
}

bool Walk(const std::vector<uint8_t>& b, size_t at, size_t end, const Visitor& fn, int depth) {
  // The limit bounds the recursion that nested containers in the data can cause.
  if (depth > 16) return false;
  while (at + 8 <= end) {
    Header h;
    if (!ReadHeader(b, at, h)) return false;
    size_t bodyEnd = at + 8 + h.len;
    if (bodyEnd > end && !h.Container()) return false;
    if (!fn(at, h, depth)) return false;
    if (h.Container() && !Walk(b, at + 8, std::min(bodyEnd, end), fn, depth + 1)) return false;
    at = bodyEnd;
  }
  return true;
}

void BlipOffsets(const std::vector<uint8_t>& b, std::vector<size_t>& out) {
  Walk(b, 0, b.size(), [&](size_t at, const Header& h, int) {
    if (h.type != kOpt && h.type != kTertiaryOpt) return true;
    // Properties: id (14 bits, bit 14 = a BLIP id, bit 15 = complex), 4-byte value.
    size_t p = at + 8;
    // The instance field is the property count, and both the record's end and the buffer's end
    // limit the loop.
    for (uint16_t i = 0; i < h.inst && p + 6 <= at + 8 + h.len && p + 6 <= b.size(); ++i, p += 6) {
      uint16_t id = Load16(&b[p]);
      if ((id & 0x4000) && !(id & 0x8000)) out.push_back(p + 2);
    }
    return true;
  });
}

}  // namespace tally::sheet::xls::art
