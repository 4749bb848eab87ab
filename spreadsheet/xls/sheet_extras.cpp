#include <algorithm>
#include <optional>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/biff_records.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/xls_error.h"
#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {

namespace {

// A row edit on 0-based rows: count > 0 inserts before `at`, count < 0 deletes from `at`.
struct Edit {
  int32_t at;
  int32_t count;
};

// New first and last row of a range, nullopt when the edit deleted all of it.
std::optional<std::pair<int32_t, int32_t>> Shift(int32_t r1, int32_t r2, const Edit& e) {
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

// A Ref8U (rows as 16-bit pairs first) at p; false when the edit deleted it.
bool ShiftRef8(uint8_t* p, const Edit& e) {
  auto r = Shift(Load16(p), Load16(p + 2), e);
  if (!r) return false;
  Store16(p, uint16_t(r->first));
  Store16(p + 2, uint16_t(r->second));
  return true;
}

// A list of Ref8U (count first) at `at`; ranges deleted entirely leave the list. Returns the
// number left, or -1 when the data does not hold the list.
int ShiftSqref(std::vector<uint8_t>& d, size_t at, const Edit& e) {
  if (at + 2 > d.size()) return -1;
  size_t count = Load16(&d[at]);
  if (at + 2 + count * 8 > d.size()) return -1;
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* ref = &d[at + 2 + 8 * i];
    if (!ShiftRef8(ref, e)) continue;
    if (kept != i) std::copy(ref, ref + 8, &d[at + 2 + 8 * kept]);
    ++kept;
  }
  d.erase(d.begin() + long(at + 2 + kept * 8), d.begin() + long(at + 2 + count * 8));
  Store16(&d[at], uint16_t(kept));
  return int(kept);
}

// Where the sqref of a DV record starts: after flags, four strings and two formulas.
std::optional<size_t> DvSqref(const KeptRecord& k) {
  try {
    Record r{k.type, 0, k.data, k.breaks};
    RecordCursor cur(r);
    cur.U32();
    for (int i = 0; i < 4; ++i) cur.UnicodeString();
    for (int i = 0; i < 2; ++i) {
      uint16_t size = cur.U16();
      cur.U16();
      cur.Skip(size);
    }
    return cur.Position();
  } catch (const XlsError&) {
    return std::nullopt;
  }
}

void ShiftRanges(std::vector<KeptRecord>& records, const Edit& e);

// Conditional formats, data validation and hyperlinks name the cells they apply to; their
// ranges follow the rows (their formulas stay as they are). Notes follow their cell; drawing
// anchors stay where they are.
void ApplyEdit(XlsSheetExtras& x, const Edit& e) {
  for (KeptRecord& r : x.body) {
    if (r.type != rec::kNote || r.data.size() < 4) continue;
    int32_t row = Load16(r.data.data());
    auto moved = Shift(row, row, e);
    // A note on a deleted row stays with its drawing, on the first row after the gap.
    Store16(r.data.data(), uint16_t(moved ? moved->first : std::min(e.at, 65535)));
  }
  ShiftRanges(x.body, e);
  ShiftRanges(x.tail, e);
}

void ShiftRanges(std::vector<KeptRecord>& records, const Edit& e) {
  std::vector<KeptRecord> tail;
  bool dropFollowingCf = false;
  for (KeptRecord& r : records) {
    bool keep = true;
    if (r.type == rec::kCf) {
      keep = !dropFollowingCf;
    } else {
      dropFollowingCf = false;
      if (r.type == rec::kCondFmt && r.data.size() >= 14 && r.breaks.empty()) {
        int left = ShiftSqref(r.data, 12, e);
        if (left == 0) {
          keep = false;
          dropFollowingCf = true;
        } else if (left > 0) {  // the bounding range of what is left
          uint16_t r1 = 0xFFFF, r2 = 0;
          for (int i = 0; i < left; ++i) {
            r1 = std::min(r1, Load16(&r.data[14 + 8 * i]));
            r2 = std::max(r2, Load16(&r.data[16 + 8 * i]));
          }
          Store16(&r.data[4], r1);
          Store16(&r.data[6], r2);
        }
      } else if (r.type == rec::kHLink && r.data.size() >= 8) {
        keep = ShiftRef8(&r.data[0], e);
      } else if (r.type == rec::kDv && r.breaks.empty()) {
        if (auto at = DvSqref(r)) keep = ShiftSqref(r.data, *at, e) != 0;
      }
    }
    if (keep) tail.push_back(std::move(r));
  }
  // DVAL counts the DV records that follow it.
  uint32_t before = 0, after = 0;
  for (const KeptRecord& r : records) before += r.type == rec::kDv;
  for (const KeptRecord& r : tail) after += r.type == rec::kDv;
  if (before != after) {
    for (KeptRecord& r : tail) {
      if (r.type == rec::kDval && r.data.size() >= 18) {
        Store32(&r.data[14], Load32(&r.data[14]) - std::min(Load32(&r.data[14]), before - after));
      }
    }
  }
  records = std::move(tail);
}

}  // namespace

void XlsSheetExtras::RowsInserted(int32_t at, int32_t count) {
  ApplyEdit(*this, {at - 1, count});
}

void XlsSheetExtras::RowsDeleted(int32_t first, int32_t count) {
  ApplyEdit(*this, {first - 1, -count});
}

}  // namespace tally::sheet::xls
