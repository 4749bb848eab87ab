// Copy and paste of what a sheet keeps beside its cells: notes with their boxes, pictures
// and shapes, links, conditional formats and validations travel with the copied cells.

#include <algorithm>
#include <set>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/biff_records.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/kept_ranges.h"
#include "spreadsheet/xls/office_art.h"
#include "spreadsheet/xls/sheet_drawing.h"
#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {

namespace {

bool IsRule(const KeptRecord& k) {
  return k.type == rec::kCondFmt || k.type == rec::kDv;
}

// A conditional format or validation: its record (and a CONDFMT's CF records).
struct Rule {
  std::vector<KeptRecord> records;
};

// The list that holds records of `type`, or null.
std::vector<KeptRecord>* ListWith(XlsSheetExtras& x, uint16_t type) {
  for (auto* list : {&x.tail, &x.body})
    for (const KeptRecord& k : *list)
      if (k.type == type) return list;
  return nullptr;
}

Ref8 Moved(Ref8 r, int32_t dr, int32_t dc) {
  return Ref8{std::clamp(r.r1 + dr, 0, 65535), std::clamp(r.r2 + dr, 0, 65535),
              std::clamp(r.c1 + dc, 0, 255), std::clamp(r.c2 + dc, 0, 255)};
}

// Ranges joined where one continues another straight down.
void AddRanges(std::vector<Ref8>& refs, const std::vector<Ref8>& more) {
  for (const Ref8& n : more) {
    bool joined = false;
    for (Ref8& r : refs) {
      if (r.c1 != n.c1 || r.c2 != n.c2) continue;
      if (r.r2 + 1 >= n.r1 && n.r2 + 1 >= r.r1) {
        r.r1 = std::min(r.r1, n.r1);
        r.r2 = std::max(r.r2, n.r2);
        joined = true;
        break;
      }
    }
    if (!joined) refs.push_back(n);
  }
}

// Every rule's ranges minus `cut`; rules left without ranges go (with their CF records).
void CutRules(std::vector<KeptRecord>& records, const Ref8& cut) {
  std::vector<KeptRecord> out;
  bool dropRules = false;
  size_t dvsBefore = 0, dvsAfter = 0;
  for (KeptRecord& k : records) {
    if (k.type == rec::kCf) {
      if (!dropRules) out.push_back(std::move(k));
      continue;
    }
    dropRules = false;
    if (IsRule(k)) {
      dvsBefore += k.type == rec::kDv;
      if (auto at = SqrefAt(k)) {
        if (auto refs = ReadSqref(k.data, *at)) {
          std::vector<Ref8> left;
          bool touched = false;
          for (const Ref8& r : *refs) {
            if (Intersect(r, cut)) touched = true;
            for (const Ref8& piece : Subtract(r, cut)) left.push_back(piece);
          }
          if (left.empty()) {
            dropRules = true;
            continue;
          }
          if (touched) {
            WriteSqref(k.data, *at, left);
            if (k.type == rec::kCondFmt) UpdateBounds(k);
          }
        }
      }
      dvsAfter += k.type == rec::kDv;
    }
    out.push_back(std::move(k));
  }
  if (dvsBefore != dvsAfter) {
    for (KeptRecord& k : out)
      if (k.type == rec::kDval && k.data.size() >= 18) Store32(&k.data[14], uint32_t(dvsAfter));
  }
  records = std::move(out);
}

// Links whose first cell is inside `cut` go, with their tool tips.
void CutLinks(std::vector<KeptRecord>& records, const Ref8& cut) {
  std::vector<KeptRecord> out;
  bool drop = false;
  for (KeptRecord& k : records) {
    if (k.type == rec::kHLinkTooltip) {
      if (!drop) out.push_back(std::move(k));
      continue;
    }
    drop = k.type == rec::kHLink && k.data.size() >= 8 &&
           Contains(cut, Load16(&k.data[0]), Load16(&k.data[4]));
    if (!drop) out.push_back(std::move(k));
  }
  records = std::move(out);
}

// Notes on cells inside `cut` go with their boxes, and objects anchored inside it. A drawing
// not taken apart keeps everything: its boxes cannot go.
void CutDrawing(XlsSheetExtras& x, const Ref8& cut) {
  if (!x.drawing.present) return;
  std::set<int32_t> gone;
  std::set<int32_t> notes;
  std::vector<KeptRecord> body;
  for (KeptRecord& k : x.body) {
    if (k.type == rec::kNote && k.data.size() >= 8) {
      notes.insert(Load16(&k.data[6]));
      if (Contains(cut, Load16(&k.data[0]), Load16(&k.data[2]))) {
        gone.insert(Load16(&k.data[6]));
        continue;
      }
    }
    body.push_back(std::move(k));
  }
  x.body = std::move(body);
  auto& objects = x.drawing.objects;
  objects.erase(std::remove_if(objects.begin(), objects.end(),
                               [&](const DrawingObject& o) {
                                 if (gone.count(o.id)) return true;
                                 if (notes.count(o.id) || !o.anchored) return false;
                                 return Contains(cut, o.anchor[3], o.anchor[1]);
                               }),
                objects.end());
}

// An empty drawing: the drawing and shape-group headers and the group's own shape.
std::vector<uint8_t> EmptyDrawingHead(size_t& groupAt) {
  std::vector<uint8_t> b;
  ByteSink s(b);
  auto header = [&](uint16_t verInst, uint16_t type, uint32_t len) {
    s.U16(verInst);
    s.U16(type);
    s.U32(len);
  };
  header(0x000F, art::kDgContainer, 16 + 8 + 8 + 40);
  header(0x0010, art::kFdg, 8);  // drawing 1 until numbered on writing
  s.U32(1);
  s.U32(1024);
  groupAt = b.size();
  header(0x000F, art::kSpgrContainer, 8 + 40);
  header(0x000F, art::kSpContainer, 24 + 16);
  header(0x0001, 0xF009, 16);  // the group's coordinate space
  s.Zeros(16);
  header(0x0002, art::kFsp, 8);
  s.U32(1024);
  s.U32(0x0005);  // group, patriarch
  return b;
}

// A note's OBJ names the note by a GUID (after the common object data): a copy must not
// share its original's, so its last bytes take the copy's object id.
void RenewNoteGuid(DrawingObject& o, uint16_t id) {
  for (KeptRecord& k : o.records) {
    if (k.type != rec::kObj) continue;
    if (k.data.size() >= 42 && Load16(&k.data[22]) == 0x0D && Load16(&k.data[24]) >= 16)
      Store16(&k.data[40], uint16_t(Load16(&k.data[40]) ^ id ^ 0x5A5A));
    return;
  }
}

// The drawing pasted objects go into; null when the sheet's drawing is not understood.
SheetDrawing* DrawingFor(XlsSheetExtras& x) {
  if (x.drawing.present) return &x.drawing;
  for (const KeptRecord& k : x.body)
    if (k.type == rec::kMsoDrawing || k.type == rec::kObj) return nullptr;
  SheetDrawing& d = x.drawing;
  d.present = true;
  d.head = EmptyDrawingHead(d.groupAt);
  // Notes follow the drawing that holds their boxes.
  auto note = std::find_if(x.body.begin(), x.body.end(),
                           [](const KeptRecord& k) { return k.type == rec::kNote; });
  x.body.insert(note, KeptRecord{kDrawingPlace, {}, {}});
  return &d;
}

int32_t LargestId(const XlsSheetExtras& x) {
  int32_t id = 0;
  for (const DrawingObject& o : x.drawing.objects) id = std::max(id, o.id);
  for (const KeptRecord& k : x.body)
    if (k.type == rec::kNote && k.data.size() >= 8) id = std::max<int32_t>(id, Load16(&k.data[6]));
  return id;
}

// Brings the index up to date with the lists when they changed behind it.
void IndexKept(XlsSheetExtras& x) {
  XlsKeptIndex& ix = x.index;
  if (ix.valid && ix.bodySize == x.body.size() && ix.tailSize == x.tail.size() &&
      ix.objectCount == x.drawing.objects.size())
    return;
  ix = XlsKeptIndex{};
  for (const auto* list : {&x.body, &x.tail}) {
    for (const KeptRecord& k : *list) {
      ++ix.items;
      if (k.type == rec::kNote && k.data.size() >= 8) {
        ix.bands.Cover(Load16(&k.data[0]), Load16(&k.data[0]));
      } else if (k.type == rec::kHLink && k.data.size() >= 8) {
        const Ref8 r = LoadRef(&k.data[0]);
        ix.bands.Cover(r.r1, r.r2);
      } else if (IsRule(k)) {
        auto at = SqrefAt(k);
        auto refs = at ? ReadSqref(k.data, *at) : std::nullopt;
        if (!refs) ix.bands.Cover(0, 65535);
        if (refs)
          for (const Ref8& r : *refs) ix.bands.Cover(r.r1, r.r2);
      }
    }
  }
  for (const DrawingObject& o : x.drawing.objects) {
    ++ix.items;
    if (o.anchored) ix.bands.Cover(o.anchor[3], o.anchor[3]);
  }
  ix.maxId = LargestId(x);
  ix.bodySize = x.body.size();
  ix.tailSize = x.tail.size();
  ix.objectCount = x.drawing.objects.size();
  ix.valid = true;
}

void PasteDrawing(XlsSheetExtras& x, const XlsSheetExtras& c, int32_t dr, int32_t dc) {
  if (c.drawing.objects.empty()) return;
  const bool hadDrawing = x.drawing.present;
  SheetDrawing* d = DrawingFor(x);
  if (!d) return;
  XlsKeptIndex& ix = x.index;
  if (!hadDrawing) ix.valid = false;
  int32_t nextId = ix.valid ? ix.maxId : LargestId(x);
  for (const DrawingObject& from : c.drawing.objects) {
    if (nextId >= 0xFFFE) break;
    DrawingObject o = from;
    uint16_t id = uint16_t(++nextId);
    // A note goes with its box, under the box's new id.
    for (const KeptRecord& k : c.body) {
      if (k.type != rec::kNote || k.data.size() < 8 || Load16(&k.data[6]) != from.id) continue;
      KeptRecord note = k;
      Store16(&note.data[0], uint16_t(std::clamp(Load16(&k.data[0]) + dr, 0, 65535)));
      Store16(&note.data[2], uint16_t(std::clamp(Load16(&k.data[2]) + dc, 0, 255)));
      Store16(&note.data[6], id);
      ix.bands.Cover(Load16(&note.data[0]), Load16(&note.data[0]));
      x.body.push_back(std::move(note));
    }
    if (from.id >= 0) SetObjectId(o, id);
    RenewNoteGuid(o, id);
    if (auto a = AnchorOf(o)) {
      a->row1 = uint16_t(std::clamp(a->row1 + dr, 0, 65535));
      a->row2 = uint16_t(std::clamp(a->row2 + dr, 0, 65535));
      a->col1 = uint16_t(std::clamp(a->col1 + dc, 0, 255));
      a->col2 = uint16_t(std::clamp(a->col2 + dc, 0, 255));
      SetAnchor(o, *a);
    }
    if (o.anchored) ix.bands.Cover(o.anchor[3], o.anchor[3]);
    d->objects.push_back(std::move(o));
    ++x.pasteVisits;
  }
  ix.maxId = nextId;
}

void PasteLinks(XlsSheetExtras& x, const XlsSheetExtras& c, int32_t dr, int32_t dc) {
  std::vector<KeptRecord> links;
  for (const KeptRecord& k : c.body) {
    if (k.type != rec::kHLink && k.type != rec::kHLinkTooltip) continue;
    KeptRecord moved = k;
    size_t at = k.type == rec::kHLink ? 0 : 2;
    if (moved.data.size() >= at + 8) StoreRef(&moved.data[at], Moved(LoadRef(&k.data[at]), dr, dc));
    links.push_back(std::move(moved));
  }
  if (links.empty()) return;
  XlsKeptIndex& ix = x.index;
  for (const KeptRecord& k : links)
    if (k.type == rec::kHLink) ix.bands.Cover(LoadRef(&k.data[0]).r1, LoadRef(&k.data[0]).r2);
  if (ix.valid && ix.linkList >= 0) {
    // Where the last paste put its links, as long as nothing else went into the list.
    std::vector<KeptRecord>& list = ix.linkList == 0 ? x.tail : x.body;
    list.insert(list.begin() + static_cast<ptrdiff_t>(ix.linkEnd), links.begin(), links.end());
    ix.linkEnd += links.size();
    x.pasteVisits += links.size();
    return;
  }
  std::vector<KeptRecord>* list = ListWith(x, rec::kHLink);
  if (!list) list = &x.tail;
  // After the last link, else before the validations, else at the end.
  auto where = list->end();
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (it->type == rec::kHLink || it->type == rec::kHLinkTooltip) where = it + 1;
  }
  if (where == list->end()) {
    where = std::find_if(list->begin(), list->end(),
                         [](const KeptRecord& k) { return k.type == rec::kDval; });
  }
  x.pasteVisits += list->size();
  ix.linkList = list == &x.tail ? 0 : 1;
  ix.linkEnd = static_cast<size_t>(where - list->begin()) + links.size();
  list->insert(where, links.begin(), links.end());
}

// The record of a rule without its ranges, to find the same rule.
std::vector<uint8_t> RuleKey(const Rule& r) {
  std::vector<uint8_t> key;
  const KeptRecord& head = r.records.front();
  auto at = SqrefAt(head);
  if (head.type == rec::kCondFmt) {
    key.assign(head.data.begin(), head.data.begin() + 2);  // the number of CF records
  } else if (at) {
    key.assign(head.data.begin(), head.data.begin() + long(*at));
  }
  for (size_t i = 1; i < r.records.size(); ++i)
    key.insert(key.end(), r.records[i].data.begin(), r.records[i].data.end());
  return key;
}

std::vector<Rule> RulesOf(const std::vector<KeptRecord>& records) {
  std::vector<Rule> rules;
  for (const KeptRecord& k : records) {
    if (IsRule(k)) {
      rules.push_back({{k}});
    } else if (k.type == rec::kCf && !rules.empty() &&
               rules.back().records[0].type == rec::kCondFmt) {
      rules.back().records.push_back(k);
    }
  }
  return rules;
}

constexpr size_t kMaxRecordData = 8224;

void PasteRules(XlsSheetExtras& x, const XlsSheetExtras& c, int32_t dr, int32_t dc) {
  std::vector<Rule> rules = RulesOf(c.tail);
  for (Rule& r : RulesOf(c.body)) rules.push_back(std::move(r));
  for (Rule& rule : rules) {
    KeptRecord& head = rule.records.front();
    auto at = SqrefAt(head);
    if (!at) continue;
    auto refs = ReadSqref(head.data, *at);
    if (!refs || refs->empty()) continue;
    std::vector<Ref8> moved;
    for (const Ref8& r : *refs) moved.push_back(Moved(r, dr, dc));
    std::vector<uint8_t> key = RuleKey(rule);
    // The same rule on this sheet takes the new ranges: the first with room, where the last
    // paste found it when the index knows.
    bool merged = false;
    XlsKeptIndex& ix = x.index;
    auto open = ix.valid ? ix.openRules.find(key) : ix.openRules.end();
    const int firstList = open != ix.openRules.end() ? open->second.first : 0;
    for (int l = firstList; l < 2; ++l) {
      std::vector<KeptRecord>* list = l == 0 ? &x.tail : &x.body;
      size_t from = open != ix.openRules.end() && l == firstList ? open->second.second : 0;
      for (size_t i = from; i < list->size() && !merged; ++i) {
        ++x.pasteVisits;
        KeptRecord& k = (*list)[i];
        if (k.type != head.type) continue;
        Rule mine{{k}};
        for (size_t j = i + 1; j < list->size() && (*list)[j].type == rec::kCf; ++j)
          mine.records.push_back((*list)[j]);
        if (head.type == rec::kCondFmt && mine.records.size() != rule.records.size()) continue;
        if (RuleKey(mine) != key) continue;
        auto mineAt = SqrefAt(k);
        if (!mineAt) continue;
        auto mineRefs = ReadSqref(k.data, *mineAt);
        if (!mineRefs) continue;
        const size_t before = mineRefs->size();
        AddRanges(*mineRefs, moved);
        // A list too long for one record starts a rule of its own.
        if (k.data.size() + 8 * (mineRefs->size() - before) > kMaxRecordData) continue;
        WriteSqref(k.data, *mineAt, *mineRefs);
        if (k.type == rec::kCondFmt) UpdateBounds(k);
        merged = true;
        if (ix.valid) ix.openRules[key] = {l, i};
      }
      if (merged) break;
    }
    for (const Ref8& r : moved) ix.bands.Cover(r.r1, r.r2);
    if (merged) continue;
    ix.valid = false;  // a rule of its own goes in among the records
    WriteSqref(head.data, *at, moved);
    if (head.type == rec::kCondFmt) {
      UpdateBounds(head);
      std::vector<KeptRecord>* list = ListWith(x, rec::kCondFmt);
      if (!list) list = &x.tail;
      // After the last conditional format, else before links and validations.
      auto where = list->end();
      for (auto it = list->begin(); it != list->end(); ++it)
        if (it->type == rec::kCondFmt || it->type == rec::kCf) where = it + 1;
      if (where == list->end()) {
        where = std::find_if(list->begin(), list->end(), [](const KeptRecord& k) {
          return k.type == rec::kHLink || k.type == rec::kDval;
        });
      }
      list->insert(where, rule.records.begin(), rule.records.end());
      continue;
    }
    std::vector<KeptRecord>* list = ListWith(x, rec::kDval);
    if (!list) {
      list = &x.tail;
      std::vector<uint8_t> dval;
      ByteSink s(dval);
      s.U16(0);
      s.U32(0);
      s.U32(0);
      s.U32(0xFFFFFFFF);
      s.U32(0);
      list->push_back(KeptRecord{rec::kDval, std::move(dval), {}});
    }
    auto dval = std::find_if(list->begin(), list->end(),
                             [](const KeptRecord& k) { return k.type == rec::kDval; });
    auto where = dval + 1;
    while (where != list->end() && where->type == rec::kDv) ++where;
    size_t index = size_t(dval - list->begin());
    list->insert(where, head);
    KeptRecord& d = (*list)[index];
    if (d.data.size() >= 18) Store32(&d.data[14], Load32(&d.data[14]) + 1);
  }
}

}  // namespace

std::unique_ptr<FormatExtras> XlsSheetExtras::CaptureArea(const Area& area) const {
  auto c = std::make_unique<XlsSheetExtras>();
  const Ref8 box = RefOf(area);
  std::set<int32_t> notes, notesInside;
  for (const KeptRecord& k : body) {
    if (k.type != rec::kNote || k.data.size() < 8) continue;
    notes.insert(Load16(&k.data[6]));
    if (!Contains(box, Load16(&k.data[0]), Load16(&k.data[2]))) continue;
    notesInside.insert(Load16(&k.data[6]));
    c->body.push_back(k);
  }
  if (drawing.present) {
    c->drawing.present = true;
    for (const DrawingObject& o : drawing.objects) {
      bool take = notes.count(o.id) ? notesInside.count(o.id) > 0
                                    : o.anchored && Contains(box, o.anchor[3], o.anchor[1]);
      if (take) c->drawing.objects.push_back(o);
    }
  } else {
    c->body.clear();  // notes whose boxes cannot be copied stay behind
  }
  for (const auto* list : {&body, &tail}) {
    bool takeTip = false, takeRules = false;
    for (const KeptRecord& k : *list) {
      if (k.type == rec::kHLinkTooltip) {
        if (takeTip) c->body.push_back(k);
        continue;
      }
      if (k.type == rec::kCf) {
        if (takeRules) c->tail.push_back(k);
        continue;
      }
      takeTip = takeRules = false;
      if (k.type == rec::kHLink && k.data.size() >= 8) {
        Ref8 r = LoadRef(&k.data[0]);
        auto part = Intersect(r, box);
        if (!Contains(box, r.r1, r.c1) || !part) continue;
        KeptRecord link = k;
        StoreRef(&link.data[0], *part);
        c->body.push_back(std::move(link));
        takeTip = true;
      } else if (IsRule(k)) {
        auto at = SqrefAt(k);
        auto refs = at ? ReadSqref(k.data, *at) : std::nullopt;
        if (!refs) continue;
        std::vector<Ref8> inside;
        for (const Ref8& r : *refs)
          if (auto part = Intersect(r, box)) inside.push_back(*part);
        if (inside.empty()) continue;
        KeptRecord rule = k;
        WriteSqref(rule.data, *at, inside);
        if (rule.type == rec::kCondFmt) UpdateBounds(rule);
        c->tail.push_back(std::move(rule));
        takeRules = k.type == rec::kCondFmt;
      }
    }
  }
  if (c->body.empty() && c->tail.empty() && c->drawing.objects.empty()) return nullptr;
  return c;
}

void XlsSheetExtras::PasteArea(const FormatExtras* captured, const Area& from, const Area& to) {
  const Ref8 cut = RefOf(to);
  IndexKept(*this);
  ++pasteVisits;
  // Only a paste onto rows some kept record covers has anything of the sheet's to take away.
  if (index.bands.Meets(cut.r1, cut.r2)) {
    pasteVisits += index.items;
    CutDrawing(*this, cut);
    CutLinks(body, cut);
    CutLinks(tail, cut);
    CutRules(body, cut);
    CutRules(tail, cut);
    index = XlsKeptIndex{};
    IndexKept(*this);
  }
  const auto* c = dynamic_cast<const XlsSheetExtras*>(captured);
  if (!c) return;
  const int32_t dr = to.firstRow - from.firstRow, dc = to.firstColumn - from.firstColumn;
  PasteDrawing(*this, *c, dr, dc);
  PasteLinks(*this, *c, dr, dc);
  PasteRules(*this, *c, dr, dc);
  // What the paste added is in the index already; the lists' new sizes are its own.
  if (!index.valid) return;
  index.bodySize = body.size();
  index.tailSize = tail.size();
  index.objectCount = drawing.objects.size();
  index.items = body.size() + tail.size() + drawing.objects.size();
}

}  // namespace tally::sheet::xls
