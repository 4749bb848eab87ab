#include "spreadsheet/xls/token_shift.h"

#include <algorithm>
#include <optional>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/biff_records.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/xls_error.h"

namespace tally::sheet::xls {

namespace {

// A same-sheet reference: a cell (row at `at`, column field at at + 2) or an area (rows at
// `at`, at + 2, column fields at at + 4, at + 6). The offset forms (N) carry no absolute row
// either way.
struct RefAt {
  size_t at;
  bool area;
};

// The references of the token stream in [from, to); nullopt when a token is not known.
std::optional<std::vector<RefAt>> References(const std::vector<uint8_t>& d, size_t from,
                                             size_t to) {
  std::vector<RefAt> refs;
  size_t i = from;
  while (i < to) {
    uint8_t p = d[i];
    uint8_t base = p >= 0x20 && p < 0x80 ? uint8_t((p & 0x1F) | 0x20) : p;
    size_t size = 0;
    if (base >= 0x03 && base <= 0x16) {
      size = 1;
    } else {
      switch (base) {
        case 0x17:
          if (i + 2 >= to) return std::nullopt;
          size = 3 + ((d[i + 2] & 1) ? 2 * size_t(d[i + 1]) : d[i + 1]);
          break;
        case 0x18:
          size = 6;
          break;
        case 0x19:
          if (i + 3 >= to) return std::nullopt;
          size = 4;
          if (d[i + 1] & 0x04) size += (size_t(Load16(&d[i + 2])) + 1) * 2;
          break;
        case 0x1C:
        case 0x1D:
          size = 2;
          break;
        case 0x1E:
        case 0x21:
        case 0x29:
        case 0x2E:
        case 0x2F:
          size = 3;
          break;
        case 0x1F:
          size = 9;
          break;
        case 0x20:
          size = 8;
          break;
        case 0x22:
          size = 4;
          break;
        case 0x23:
        case 0x2A:
        case 0x2C:
          size = 5;
          break;
        case 0x24:
          refs.push_back({i + 1, false});
          size = 5;
          break;
        case 0x25:
          refs.push_back({i + 1, true});
          size = 9;
          break;
        case 0x2B:
        case 0x2D:
          size = 9;
          break;
        case 0x26:
        case 0x27:
        case 0x28:
        case 0x39:
        case 0x3A:
        case 0x3C:
          size = 7;
          break;
        case 0x3B:
        case 0x3D:
          size = 11;
          break;
        default:
          return std::nullopt;
      }
    }
    if (i + size > to) return std::nullopt;
    i += size;
  }
  return refs;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> RuleFormulas(const KeptRecord& k) {
  std::vector<std::pair<size_t, size_t>> spans;
  if (!k.breaks.empty()) return spans;
  if (k.type == rec::kCf && k.data.size() >= 6) {
    size_t a = Load16(&k.data[2]), b = Load16(&k.data[4]);
    if (a + b > k.data.size() - 6) return spans;
    size_t end = k.data.size();
    spans.push_back({end - a - b, end - b});
    spans.push_back({end - b, end});
    return spans;
  }
  if (k.type != rec::kDv) return spans;
  try {
    Record r{k.type, 0, k.data, k.breaks};
    RecordCursor cur(r);
    cur.U32();
    for (int i = 0; i < 4; ++i) cur.UnicodeString();
    for (int i = 0; i < 2; ++i) {
      uint16_t size = cur.U16();
      cur.U16();
      size_t at = cur.Position();
      cur.Skip(size);
      spans.push_back({at, at + size});
    }
  } catch (const XlsError&) {
    spans.clear();
  }
  return spans;
}

bool ShiftAbsoluteRows(std::vector<uint8_t>& d, size_t from, size_t to, const RowShift& e) {
  auto refs = References(d, from, to);
  if (!refs) return false;
  // A row deleted under an absolute reference leaves it on the first row after the gap.
  auto shift = [&](uint8_t* row, uint16_t field) {
    if (field & 0x8000) return;
    auto rows = ShiftRows(Load16(row), Load16(row), e);
    Store16(row, uint16_t(rows ? rows->first : std::min(e.at, 65535)));
  };
  for (const RefAt& r : *refs) {
    uint8_t* p = &d[r.at];
    if (r.area) {
      shift(p, Load16(p + 4));
      shift(p + 2, Load16(p + 6));
    } else {
      shift(p, Load16(p + 2));
    }
  }
  return true;
}

}  // namespace tally::sheet::xls
