/*
 * Takes a sheet's drawing apart into one entry per object and puts it together again. SplitDrawing
 * joins the MSODRAWING data, finds the shapes in it and gives each object its own bytes and the
 * OBJ, TXO and chart records that follow them, leaving a placeholder in the body. The accessors
 * then work on a single object's records, and BodyWithDrawing recomputes the container lengths and
 * puts the records back at the placeholder. A drawing that does not fit this scheme stays in the
 * body as it was.
 */
#include "spreadsheet/xls/sheet_drawing.h"

#include <algorithm>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/office_art.h"

namespace tally::sheet::xls {

namespace {

constexpr uint16_t kChartSubstream = 0xFFFF;  // how the reader keeps an embedded chart

bool BelongsToObject(uint16_t type) {
  return type == rec::kObj || type == rec::kTxo || type == kChartSubstream;
}

size_t ObjectBytes(const DrawingObject& o) {
  size_t n = 0;
  for (const KeptRecord& k : o.records)
    if (k.type == rec::kMsoDrawing) n += k.data.size();
  return n;
}

KeptRecord Drawing(std::vector<uint8_t> bytes) {
  return KeptRecord{rec::kMsoDrawing, std::move(bytes), {}};
}

}  // namespace

// An OfficeArt record may run across several MSODRAWING records, so the bytes are joined before
// they are parsed.
std::vector<uint8_t> JoinedDrawing(const std::vector<KeptRecord>& records) {
  std::vector<uint8_t> all;
  for (const KeptRecord& k : records)
    if (k.type == rec::kMsoDrawing) all.insert(all.end(), k.data.begin(), k.data.end());
  return all;
}

// Each record keeps its size and takes its share in order, so the joined bytes may be changed in
// place but must not change in length.
void StoreJoinedDrawing(std::vector<KeptRecord>& records, const std::vector<uint8_t>& all) {
  size_t from = 0;
  for (KeptRecord& k : records) {
    if (k.type != rec::kMsoDrawing) continue;
    std::copy(all.begin() + long(from), all.begin() + long(from + k.data.size()), k.data.begin());
    from += k.data.size();
  }
}

namespace {

// Some writers continue a drawing in CONTINUE records after an OBJ: the reader joined them
// to the OBJ. Given back as MSODRAWING records, where the OBJ's own data ends complete.
void DrawingContinuedAfterObj(std::vector<KeptRecord>& body) {
  std::vector<KeptRecord> out;
  for (KeptRecord& k : body) {
    if (k.type != rec::kObj || k.breaks.empty()) {
      out.push_back(std::move(k));
      continue;
    }
    size_t own = k.breaks.front();
    art::Header h;
    // The OBJ's own data must end in four zero bytes, and an OfficeArt header must start at the
    // first break; otherwise the breaks are an ordinary continuation and the record is kept whole.
    bool drawing = own >= 4 && Load32(&k.data[own - 4]) == 0 && art::ReadHeader(k.data, own, h) &&
                   h.type >= 0xF000 && h.type <= 0xF122;
    if (!drawing) {
      out.push_back(std::move(k));
      continue;
    }
    std::vector<uint32_t> breaks = k.breaks;
    // The data's end closes the last piece: breaks at 52 and 100 in 180 bytes give an OBJ of 52
    // bytes and drawings of 48 and 80.
    breaks.push_back(uint32_t(k.data.size()));
    out.push_back(KeptRecord{rec::kObj, {k.data.begin(), k.data.begin() + long(own)}, {}});
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
      out.push_back(Drawing(
          std::vector<uint8_t>(k.data.begin() + breaks[i], k.data.begin() + breaks[i + 1])));
    }
  }
  body = std::move(out);
}

// All checks come before the first change to the body or the drawing, so a false return leaves x
// as this function found it.
bool SplitJoined(XlsSheetExtras& x) {
  std::vector<KeptRecord>& body = x.body;
  size_t first = 0;
  while (first < body.size() && body[first].type != rec::kMsoDrawing) ++first;
  if (first == body.size()) return false;
  size_t end = first;
  while (end < body.size() &&
         (body[end].type == rec::kMsoDrawing || BelongsToObject(body[end].type)))
    ++end;
  // The drawing must be one unbroken run, since a single placeholder stands for it later.
  for (size_t i = end; i < body.size(); ++i)
    if (body[i].type == rec::kMsoDrawing || body[i].type == rec::kObj) return false;

  std::vector<uint8_t> all;
  std::vector<std::pair<size_t, size_t>> spans(end - first);
  for (size_t i = first; i < end; ++i) {
    if (body[i].type != rec::kMsoDrawing) continue;
    spans[i - first] = {all.size(), all.size() + body[i].data.size()};
    all.insert(all.end(), body[i].data.begin(), body[i].data.end());
  }
  art::Header dg;
  // ReadHeader lets a container reach past the buffer, so the exact length is compared here.
  if (!art::ReadHeader(all, 0, dg) || dg.type != art::kDgContainer || 8 + dg.len != all.size())
    return false;
  // The shape group: its first child is the group's own shape, the others are the objects.
  size_t groupAt = 0, groupEnd = 0, headEnd = 0;
  std::vector<std::pair<size_t, size_t>> objects;
  // The walk starts behind the outer header, so offset 0 cannot be a group and can mean that none
  // was found yet. Only direct children of the group become objects; a nested group stays whole
  // inside one.
  bool ok = art::Walk(all, 8, all.size(), [&](size_t at, const art::Header& h, int depth) {
    if (depth == 0 && h.type == art::kSpgrContainer && !groupAt) {
      groupAt = at;
      groupEnd = at + 8 + h.len;
    } else if (depth == 1 && groupAt && at < groupEnd) {
      if (at + 8 + h.len > groupEnd) return false;  // a shape reaching past its group
      if (!headEnd) {
        headEnd = at + 8 + h.len;
      } else {
        objects.push_back({at, at + 8 + h.len});
      }
    }
    return true;
  });
  if (!ok || !groupAt || !headEnd || groupEnd > all.size()) return false;

  SheetDrawing d;
  d.present = true;
  d.head.assign(all.begin(), all.begin() + long(headEnd));
  d.groupAt = groupAt;
  d.trailer.assign(all.begin() + long(groupEnd), all.end());
  d.objects.resize(objects.size());
  int current = -1;  // object the records now read belong to; -2 after the trailer
  for (size_t i = first; i < end; ++i) {
    const KeptRecord& k = body[i];
    if (k.type != rec::kMsoDrawing) {
      // Such a record belongs to the shape before it, so one that comes before the first shape or
      // after the trailer has no owner.
      if (current < 0) return false;
      d.objects[size_t(current)].records.push_back(k);
      continue;
    }
    auto [a, b] = spans[i - first];
    // Only the first record may hold bytes of the head.
    if (a < headEnd && i != first) return false;
    int owner = -1;
    for (size_t o = 0; o < objects.size(); ++o) {
      auto [s, e] = objects[o];
      // Both spans are half-open, so touching ends do not overlap. With the head ending at 200, a
      // first record of 0 to 300 gives its object the bytes from 200 to 300.
      if (s >= b || e <= a) continue;
      if (owner >= 0) return false;  // one record holding parts of two objects
      owner = int(o);
      size_t from = std::max(a, s), to = std::min(b, e);
      d.objects[o].records.push_back(
          Drawing(std::vector<uint8_t>(all.begin() + long(from), all.begin() + long(to))));
    }
    if (owner >= 0) {
      // The objects' records must come in the order of their shapes, because that is the order in
      // which they are written back.
      if (owner < current) return false;
      current = owner;
    } else if (b > groupEnd) {
      current = -2;
    } else if (a >= headEnd) {
      return false;
    }
  }
  for (DrawingObject& o : d.objects) {
    if (o.records.empty()) return false;
    ReadObjectFacts(o);
  }
  body.erase(body.begin() + long(first + 1), body.begin() + long(end));
  body[first] = KeptRecord{kDrawingPlace, {}, {}};
  x.drawing = std::move(d);
  return true;
}

}  // namespace

// Splitting continued OBJ records already changes the body, so a full copy is needed to restore it
// when the second step refuses.
bool SplitDrawing(XlsSheetExtras& x) {
  std::vector<KeptRecord> before = x.body;
  DrawingContinuedAfterObj(x.body);
  if (!SplitJoined(x)) {
    x.body = std::move(before);
    return false;
  }
  return true;
}

std::vector<KeptRecord> BodyWithDrawing(const XlsSheetExtras& x) {
  const SheetDrawing& d = x.drawing;
  if (!d.present) {
    std::vector<KeptRecord> out = x.body;
    std::erase_if(out, [](const KeptRecord& k) { return k.type == kDrawingPlace; });
    return out;
  }
  std::vector<KeptRecord> drawing;
  std::vector<uint8_t> head = d.head;
  size_t shapes = 0;
  for (const DrawingObject& o : d.objects) shapes += ObjectBytes(o);
  // Both lengths leave out their own 8-byte header, and only the outer one counts the trailer.
  // With a head of 80 bytes, the group at 32, shapes of 200 and a trailer of 20, they are 292 and
  // 240.
  Store32(&head[4], uint32_t(head.size() - 8 + shapes + d.trailer.size()));
  Store32(&head[d.groupAt + 4], uint32_t(head.size() - d.groupAt - 8 + shapes));
  if (d.objects.empty()) {
    drawing.push_back(Drawing(std::move(head)));
  } else {
    // The first object's shape shares the record of the headers, as spreadsheets write it.
    for (size_t i = 0; i < d.objects.size(); ++i) {
      for (const KeptRecord& k : d.objects[i].records) {
        drawing.push_back(k);
        // This relies on the first object's first record being drawing data, as SplitJoined leaves
        // it; the record is replaced by the head and its bytes together.
        if (i == 0 && drawing.size() == 1) {
          head.insert(head.end(), k.data.begin(), k.data.end());
          drawing.back() = Drawing(std::move(head));
        }
      }
    }
  }
  if (!d.trailer.empty()) drawing.push_back(Drawing(d.trailer));
  std::vector<KeptRecord> out;
  out.reserve(x.body.size() + drawing.size());
  bool placed = false;
  for (const KeptRecord& k : x.body) {
    if (k.type == kDrawingPlace) {
      out.insert(out.end(), drawing.begin(), drawing.end());
      placed = true;
    } else {
      out.push_back(k);
    }
  }
  // Without a placeholder the drawing goes to the end of the body, so it is not lost.
  if (!placed) out.insert(out.end(), drawing.begin(), drawing.end());
  return out;
}

// Fills the cached anchor and id from the records. Only the first client anchor and the first OBJ
// count; an id of -1 means that none was found. The anchor is nine 16-bit fields, 18 bytes after
// an 8-byte header, hence the 26.
void ReadObjectFacts(DrawingObject& o) {
  std::vector<uint8_t> all = JoinedDrawing(o.records);
  o.anchored = false;
  art::Walk(all, 0, all.size(), [&](size_t at, const art::Header& h, int) {
    if (h.type != art::kClientAnchor) return true;
    if (h.len >= 18 && at + 26 <= all.size()) {
      for (size_t i = 0; i < 9; ++i) o.anchor[i] = Load16(&all[at + 8 + 2 * i]);
      o.anchored = true;
    }
    return false;
  });
  o.id = -1;
  for (const KeptRecord& k : o.records) {
    // The first subrecord is the common object data: ft 0x15, size, type, id.
    if (k.type != rec::kObj) continue;
    if (k.data.size() >= 8 && Load16(&k.data[0]) == 0x15) o.id = Load16(&k.data[6]);
    break;
  }
}

std::optional<ObjectAnchor> AnchorOf(const DrawingObject& o) {
  if (!o.anchored) return std::nullopt;
  const uint16_t* f = o.anchor;
  return ObjectAnchor{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
}

// Changes the bytes in the records and then the cached copy, so that both agree. It does nothing
// for an object without an anchor or when the values are the same.
void SetAnchor(DrawingObject& o, const ObjectAnchor& a) {
  if (!o.anchored) return;
  const uint16_t fields[] = {a.flags, a.col1, a.dx1, a.row1, a.dy1, a.col2, a.dx2, a.row2, a.dy2};
  if (std::equal(fields, fields + 9, o.anchor)) return;
  std::vector<uint8_t> all = JoinedDrawing(o.records);
  bool done = false;
  art::Walk(all, 0, all.size(), [&](size_t at, const art::Header& h, int) {
    if (h.type != art::kClientAnchor) return true;
    if (h.len >= 18 && at + 26 <= all.size()) {
      for (size_t i = 0; i < 9; ++i) Store16(&all[at + 8 + 2 * i], fields[i]);
      done = true;
    }
    return false;
  });
  if (!done) return;
  StoreJoinedDrawing(o.records, all);
  std::copy(fields, fields + 9, o.anchor);
}

int32_t ObjectIdOf(const DrawingObject& o) {
  return o.id;
}

// Writes the id to the record and the cache together; without a common object data subrecord at
// the start of the first OBJ, neither changes.
void SetObjectId(DrawingObject& o, uint16_t id) {
  for (KeptRecord& k : o.records) {
    if (k.type != rec::kObj) continue;
    if (k.data.size() >= 8 && Load16(&k.data[0]) == 0x15) {
      Store16(&k.data[6], id);
      o.id = id;
    }
    return;
  }
}

std::vector<uint32_t> PicturesOf(const std::vector<KeptRecord>& records) {
  std::vector<uint8_t> all = JoinedDrawing(records);
  std::vector<size_t> at;
  art::BlipOffsets(all, at);
  std::vector<uint32_t> out;
  for (size_t p : at) {
    uint32_t pib = Load32(&all[p]);
    // A value of 0 refers to no picture, as the indices are 1-based. A picture used twice is
    // listed twice.
    if (pib) out.push_back(pib);
  }
  return out;
}

}  // namespace tally::sheet::xls
