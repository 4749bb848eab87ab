#include "spreadsheet/xls/token_shift.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/biff_records.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/formula_decoder.h"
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
  if (from >= to) return refs;
  std::span<const uint8_t> t(d.data() + from, to - from);
  for (size_t i = 0; i < t.size();) {
    auto size = TokenSize(t, i);
    if (!size) return std::nullopt;
    uint8_t base = BaseToken(t[i]);
    if (base == 0x24) refs.push_back({from + i + 1, false});
    if (base == 0x25) refs.push_back({from + i + 1, true});
    if (i + *size > t.size()) return std::nullopt;
    i += *size;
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
  if (auto dv = ReadDvLayout(k)) spans.assign(std::begin(dv->formulas), std::end(dv->formulas));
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
