/*
 * Does the arithmetic on cell ranges stored inside kept records and reads and writes those ranges
 * in the record bytes. An edit finds the list with SqrefAt, reads it with ReadSqref, changes the
 * ranges with the pure functions and puts them back with WriteSqref; a CONDFMT then needs
 * UpdateBounds. Spans include both their ends. Data that does not hold the expected layout gives
 * nullopt.
 */
#include "spreadsheet/xls/kept_ranges.h"

#include <algorithm>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/biff_records.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/xls_error.h"

namespace tally::sheet::xls {

std::optional<std::pair<int32_t, int32_t>> ShiftRows(int32_t r1, int32_t r2, const RowShift& e) {
  if (e.count > 0) {
    if (r1 >= e.at) r1 = std::min(r1 + e.count, 65535);
    if (r2 >= e.at) r2 = std::min(r2 + e.count, 65535);
    return std::pair{r1, r2};
  }
  int32_t gone = -e.count, last = e.at + gone - 1;
  auto move = [&](int32_t r) { return r > last ? r - gone : r; };
  if (r1 >= e.at && r2 <= last) return std::nullopt;
  int32_t n1 = r1 >= e.at && r1 <= last ? e.at : move(r1);
  int32_t n2 = r2 >= e.at && r2 <= last ? e.at - 1 : move(r2);
  if (n2 < n1) return std::nullopt;
  return std::pair{n1, n2};
}

Ref8 RefOf(const Area& a) {
  return Ref8{a.firstRow - 1, a.lastRow - 1, a.firstColumn - 1, a.lastColumn - 1};
}

std::optional<Ref8> Intersect(const Ref8& a, const Ref8& b) {
  Ref8 r{std::max(a.r1, b.r1), std::min(a.r2, b.r2), std::max(a.c1, b.c1), std::min(a.c2, b.c2)};
  if (r.r1 > r.r2 || r.c1 > r.c2) return std::nullopt;
  return r;
}

// The bands above and below keep the full width of a, and the side pieces take only the rows of
// the cut, so no two pieces overlap.
std::vector<Ref8> Subtract(const Ref8& a, const Ref8& b) {
  auto cut = Intersect(a, b);
  if (!cut) return {a};
  std::vector<Ref8> out;
  if (a.r1 < cut->r1) out.push_back({a.r1, cut->r1 - 1, a.c1, a.c2});
  if (cut->r2 < a.r2) out.push_back({cut->r2 + 1, a.r2, a.c1, a.c2});
  if (a.c1 < cut->c1) out.push_back({cut->r1, cut->r2, a.c1, cut->c1 - 1});
  if (cut->c2 < a.c2) out.push_back({cut->r1, cut->r2, cut->c2 + 1, a.c2});
  return out;
}

bool Contains(const Ref8& a, int32_t row, int32_t col) {
  return row >= a.r1 && row <= a.r2 && col >= a.c1 && col <= a.c2;
}

Ref8 LoadRef(const uint8_t* p) {
  return Ref8{Load16(p), Load16(p + 2), Load16(p + 4), Load16(p + 6)};
}

void StoreRef(uint8_t* p, const Ref8& r) {
  Store16(p, uint16_t(r.r1));
  Store16(p + 2, uint16_t(r.r2));
  Store16(p + 4, uint16_t(r.c1));
  Store16(p + 6, uint16_t(r.c2));
}

std::optional<std::vector<Ref8>> ReadSqref(const std::vector<uint8_t>& d, size_t at) {
  if (at + 2 > d.size()) return std::nullopt;
  size_t count = Load16(&d[at]);
  if (at + 2 + count * 8 > d.size()) return std::nullopt;
  std::vector<Ref8> out;
  for (size_t i = 0; i < count; ++i) out.push_back(LoadRef(&d[at + 2 + 8 * i]));
  return out;
}

// The old count decides how many bytes are removed and is not checked here, so ReadSqref must have
// accepted the list at this offset first. Bytes after the list move when its length changes.
void WriteSqref(std::vector<uint8_t>& d, size_t at, const std::vector<Ref8>& refs) {
  size_t old = Load16(&d[at]);
  std::vector<uint8_t> list;
  ByteSink s(list);
  s.U16(uint16_t(refs.size()));
  for (const Ref8& r : refs) {
    s.U16(uint16_t(r.r1));
    s.U16(uint16_t(r.r2));
    s.U16(uint16_t(r.c1));
    s.U16(uint16_t(r.c2));
  }
  d.erase(d.begin() + long(at), d.begin() + long(at + 2 + old * 8));
  d.insert(d.begin() + long(at), list.begin(), list.end());
}

std::optional<DvLayout> ReadDvLayout(const KeptRecord& k) {
  if (k.type != rec::kDv || !k.breaks.empty()) return std::nullopt;
  // The flags, four strings and two formulas come before the ranges.
  try {
    Record r{k.type, 0, k.data, k.breaks};
    RecordCursor cur(r);
    cur.U32();
    for (int i = 0; i < 4; ++i) cur.UnicodeString();
    DvLayout dv;
    // Each span is a half-open pair of offsets into the record's data, taken after the 16-bit size
    // and the two bytes that follow it.
    for (auto& span : dv.formulas) {
      uint16_t size = cur.U16();
      cur.U16();
      size_t at = cur.Position();
      cur.Skip(size);
      span = {at, at + size};
    }
    dv.sqref = cur.Position();
    return dv;
  } catch (const XlsError&) {
    return std::nullopt;
  }
}

std::optional<size_t> SqrefAt(const KeptRecord& k) {
  if (!k.breaks.empty()) return std::nullopt;
  // The bounding range fills bytes 4 to 11 and the list starts at 12, so 14 bytes are the least
  // that hold its count.
  if (k.type == rec::kCondFmt)
    return k.data.size() >= 14 ? std::optional<size_t>(12) : std::nullopt;
  auto dv = ReadDvLayout(k);
  if (!dv) return std::nullopt;
  return dv->sqref;
}

void UpdateBounds(KeptRecord& condFmt) {
  auto refs = ReadSqref(condFmt.data, 12);
  if (!refs || refs->empty()) return;
  Ref8 b = refs->front();
  for (const Ref8& r : *refs) {
    b.r1 = std::min(b.r1, r.r1);
    b.r2 = std::max(b.r2, r.r2);
    b.c1 = std::min(b.c1, r.c1);
    b.c2 = std::max(b.c2, r.c2);
  }
  StoreRef(&condFmt.data[4], b);
}

}  // namespace tally::sheet::xls
