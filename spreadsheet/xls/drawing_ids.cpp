/*
 * Numbers the drawings of sheets one after another, then rebuilds the group's id table from what
 * was handed out. The constructor copies the group and locates its FDGG record; each successful
 * Number call on a body with drawing data adds clusters and raises the shared counters that Group
 * later writes. Group therefore belongs after the last Number call, and without a valid FDGG it
 * returns the group bytes as they came.
 */
#include "spreadsheet/xls/drawing_ids.h"

#include <algorithm>

#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/office_art.h"
#include "spreadsheet/xls/sheet_drawing.h"

namespace tally::sheet::xls {

DrawingIds::DrawingIds(const KeptRecord* group) {
  if (!group) return;
  group_ = group->data;
  art::Walk(group_, 0, group_.size(), [&](size_t at, const art::Header& h, int) {
    // The first FDGG counts, and offset 0 stands for none found. Its payload needs the 16 fixed
    // bytes that precede the cluster pairs and must end inside the group.
    if (h.type == art::kFdgg && !fdgg_) {
      fdgg_ = at;
      valid_ = h.len >= 16 && at + 8 + h.len <= group_.size();
    }
    return true;
  });
}

uint32_t DrawingIds::DrawingOf(const std::vector<KeptRecord>& body) {
  std::vector<uint8_t> all = JoinedDrawing(body);
  uint32_t id = 0;
  art::Walk(all, 0, all.size(), [&](size_t, const art::Header& h, int) {
    if (h.type == art::kFdg && !id) id = h.inst;
    return true;
  });
  return id;
}

bool DrawingIds::Number(std::vector<KeptRecord>& body) {
  if (!valid_) return false;
  std::vector<uint8_t> all = JoinedDrawing(body);
  if (all.empty()) return true;
  size_t fdg = 0;
  std::vector<size_t> shapes, rules;
  bool ok = art::Walk(all, 0, all.size(), [&](size_t at, const art::Header& h, int) {
    size_t b = at + 8;
    switch (h.type) {
      case art::kFdg:
        if (fdg || b + 8 > all.size()) return false;
        fdg = at;
        break;
      case art::kFsp:
        if (b + 4 > all.size()) return false;
        shapes.push_back(b);
        break;
      case art::kConnectorRule:
        if (b + 16 > all.size()) return false;
        for (size_t k : {4, 8, 12}) rules.push_back(b + k);
        break;
      case art::kArcRule:
      case art::kCalloutRule:
        if (b + 8 > all.size()) return false;
        rules.push_back(b + 4);
        break;
      default:
        break;
    }
    return true;
  });
  // Neither records nor counters have changed yet, so a refusal here leaves both alone. The
  // drawing id goes into a 12-bit field; the highest one given is 0xFFE.
  if (!ok || !fdg || lastDrawing_ >= 0xFFE) return false;

  uint32_t drawing = ++lastDrawing_;
  uint32_t firstCluster = uint32_t(clusters_.size()) + 1;
  size_t n = shapes.size();
  std::map<uint32_t, uint32_t> renamed;
  uint32_t last = firstCluster * 1024;
  for (size_t j = 0; j < n; ++j) {
    // Ids run on into the next cluster after 1024 shapes: with firstCluster 3, j = 1025 gives (3 +
    // 1) * 1024 + 1 = 4097.
    uint32_t fresh = uint32_t((firstCluster + j / 1024) * 1024 + j % 1024);
    // If two shapes share an old id, both get fresh ids but emplace keeps the first mapping, which
    // the rules then follow.
    renamed.emplace(Load32(&all[shapes[j]]), fresh);
    Store32(&all[shapes[j]], fresh);
    last = fresh;
  }
  for (size_t at : rules) {
    auto it = renamed.find(Load32(&all[at]));
    if (it != renamed.end()) Store32(&all[at], it->second);
  }
  // 1500 shapes give two clusters with 1024 and 476 used; a drawing without shapes still takes
  // one, with 0 used.
  for (size_t c = 0; c * 1024 < std::max<size_t>(n, 1); ++c)
    clusters_.push_back({drawing, uint32_t(std::min<size_t>(1024, n - std::min(n, c * 1024)))});
  uint16_t vi = Load16(&all[fdg]);
  Store16(&all[fdg], uint16_t((vi & 0x0F) | (drawing << 4)));
  Store32(&all[fdg + 8], uint32_t(n));
  Store32(&all[fdg + 12], last);
  shapes_ += uint32_t(n);
  ++drawings_;
  spidMax_ = std::max(spidMax_, last + 1);
  StoreJoinedDrawing(body, all);
  return true;
}

std::vector<uint8_t> DrawingIds::Group(const std::map<uint32_t, int64_t>& uses) const {
  if (!valid_) return group_;
  std::vector<uint8_t> g = group_;
  // Picture use counts first: the table below changes the offsets.
  art::Walk(g, 0, g.size(), [&](size_t at, const art::Header& h, int) {
    if (h.type != art::kBStoreContainer) return true;
    uint32_t index = 0;
    art::Walk(g, at + 8, std::min(g.size(), at + 8 + h.len),
              [&](size_t bse, const art::Header& b, int depth) {
                if (depth != 0) return true;
                // Records of other types count too, so the index stays the position in the store.
                ++index;
                auto it = uses.find(index);
                if (b.type == art::kBse && it != uses.end() && b.len >= 28) {
                  int64_t count = int64_t(Load32(&g[bse + 8 + 24])) + it->second;
                  Store32(&g[bse + 8 + 24], uint32_t(std::max<int64_t>(count, 0)));
                }
                return true;
              });
    return false;
  });
  std::vector<uint8_t> table;
  ByteSink s(table);
  s.U32(std::max<uint32_t>(spidMax_, 1024));
  s.U32(uint32_t(clusters_.size() + 1));
  s.U32(shapes_);
  s.U32(drawings_);
  for (const Cluster& c : clusters_) {
    s.U32(c.drawing);
    s.U32(c.used);
  }
  // With one old cluster (16 + 8 = 24 bytes) and three new ones (40), grow is 16, which every
  // container around the FDGG must gain as well.
  uint32_t oldLen = Load32(&g[fdgg_ + 4]);
  int64_t grow = int64_t(table.size()) - int64_t(oldLen);
  std::vector<size_t> enclosing;
  art::Walk(g, 0, g.size(), [&](size_t at, const art::Header& h, int) {
    // These headers lie before the FDGG, so their offsets survive the erase and insert below.
    if (h.Container() && at < fdgg_ && fdgg_ < at + 8 + h.len) enclosing.push_back(at);
    return true;
  });
  g.erase(g.begin() + long(fdgg_ + 8), g.begin() + long(fdgg_ + 8 + oldLen));
  g.insert(g.begin() + long(fdgg_ + 8), table.begin(), table.end());
  Store32(&g[fdgg_ + 4], uint32_t(table.size()));
  for (size_t at : enclosing) Store32(&g[at + 4], uint32_t(int64_t(Load32(&g[at + 4])) + grow));
  return g;
}

}  // namespace tally::sheet::xls
