#include <algorithm>
#include <map>
#include <set>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/kept_ranges.h"
#include "spreadsheet/xls/sheet_drawing.h"
#include "spreadsheet/xls/token_shift.h"
#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {

namespace {

// A Ref8 stored at p (rows first); false when the edit deleted it.
bool ShiftStoredRef(uint8_t* p, const RowShift& e) {
  auto r = ShiftRows(Load16(p), Load16(p + 2), e);
  if (!r) return false;
  Store16(p, uint16_t(r->first));
  Store16(p + 2, uint16_t(r->second));
  return true;
}

// Ranges deleted entirely leave the list; false when none is left.
bool ShiftList(KeptRecord& k, size_t at, const RowShift& e) {
  auto refs = ReadSqref(k.data, at);
  if (!refs) return true;
  std::vector<Ref8> kept;
  for (Ref8 r : *refs) {
    if (auto rows = ShiftRows(r.r1, r.r2, e)) {
      r.r1 = rows->first;
      r.r2 = rows->second;
      kept.push_back(r);
    }
  }
  if (kept.empty()) return false;
  WriteSqref(k.data, at, kept);
  return true;
}

// Absolute rows in a rule's formulas follow the edit; relative ones are offsets.
void FollowFormulas(KeptRecord& k, const RowShift& e) {
  for (auto [a, b] : RuleFormulas(k)) ShiftAbsoluteRows(k.data, a, b, e);
}

// Conditional formats, validations and links name the cells they apply to: their ranges
// follow the rows, and so do the absolute rows their formulas name.
void ShiftRanges(std::vector<KeptRecord>& records, const RowShift& e) {
  std::vector<KeptRecord> out;
  bool dropRules = false, dropTip = false;
  size_t dvsBefore = 0, dvsAfter = 0;
  for (KeptRecord& r : records) {
    bool keep = true;
    if (r.type == rec::kCf) {
      keep = !dropRules;
      if (keep) FollowFormulas(r, e);
    } else if (r.type == rec::kHLinkTooltip) {
      keep = !dropTip && (r.data.size() < 10 || ShiftStoredRef(&r.data[2], e));
    } else {
      dropRules = dropTip = false;
      if (r.type == rec::kCondFmt) {
        if (auto at = SqrefAt(r)) {
          keep = ShiftList(r, *at, e);
          if (keep) UpdateBounds(r);
          dropRules = !keep;
        }
      } else if (r.type == rec::kHLink && r.data.size() >= 8) {
        keep = ShiftStoredRef(&r.data[0], e);
        dropTip = !keep;
      } else if (r.type == rec::kDv) {
        ++dvsBefore;
        if (auto at = SqrefAt(r)) keep = ShiftList(r, *at, e);
        if (keep) FollowFormulas(r, e);
        dvsAfter += keep;
      }
    }
    if (keep) out.push_back(std::move(r));
  }
  // DVAL counts the DV records that follow it.
  if (dvsBefore != dvsAfter) {
    for (KeptRecord& r : out)
      if (r.type == rec::kDval && r.data.size() >= 18) Store32(&r.data[14], uint32_t(dvsAfter));
  }
  records = std::move(out);
}

uint16_t Clamp16(int32_t v) {
  return uint16_t(std::clamp(v, 0, 65535));
}

// Notes follow their cells and go with them; their boxes move as far as the cell did.
// Other drawing objects follow the rows they are anchored to: two-cell anchors stretch and
// shrink, objects that keep their size move with their top row, objects entirely inside
// deleted rows are removed.
void ApplyEdit(XlsSheetExtras& x, const RowShift& e) {
  std::map<int32_t, int32_t> noteMoved;  // object id -> rows its note moved
  std::set<int32_t> notesGone;
  std::vector<KeptRecord> body;
  for (KeptRecord& r : x.body) {
    if (r.type == rec::kNote && r.data.size() >= 8) {
      int32_t row = Load16(r.data.data());
      int32_t id = Load16(&r.data[6]);
      auto moved = ShiftRows(row, row, e);
      if (!moved && x.drawing.present) {
        notesGone.insert(id);
        continue;
      }
      // Without a drawing taken apart the box cannot go: the note stays next to the gap.
      int32_t to = moved ? moved->first : std::min(e.at, 65535);
      Store16(r.data.data(), uint16_t(to));
      noteMoved[id] = to - row;
    }
    body.push_back(std::move(r));
  }
  x.body = std::move(body);

  std::vector<DrawingObject> objects;
  for (DrawingObject& o : x.drawing.objects) {
    int32_t id = ObjectIdOf(o);
    if (notesGone.count(id)) continue;
    std::optional<ObjectAnchor> a = AnchorOf(o);
    if (a) {
      auto note = noteMoved.find(id);
      if (note != noteMoved.end()) {
        a->row1 = Clamp16(a->row1 + note->second);
        a->row2 = Clamp16(a->row2 + note->second);
      } else if (!(a->flags & 1)) {
        auto rows = ShiftRows(a->row1, a->row2, e);
        if (!rows) continue;
        if (a->flags & 2) {  // keeps its size
          int32_t by = rows->first - a->row1;
          a->row1 = Clamp16(a->row1 + by);
          a->row2 = Clamp16(a->row2 + by);
        } else {
          a->row1 = uint16_t(rows->first);
          a->row2 = uint16_t(rows->second);
        }
      }
      SetAnchor(o, *a);
    }
    objects.push_back(std::move(o));
  }
  x.drawing.objects = std::move(objects);
  ShiftRanges(x.body, e);
  ShiftRanges(x.tail, e);
}

}  // namespace

void XlsSheetExtras::RowsInserted(int32_t at, int32_t count) {
  index = XlsKeptIndex{};
  ApplyEdit(*this, {at - 1, count});
}

void XlsSheetExtras::RowsDeleted(int32_t first, int32_t count) {
  index = XlsKeptIndex{};
  ApplyEdit(*this, {first - 1, -count});
}

}  // namespace tally::sheet::xls
