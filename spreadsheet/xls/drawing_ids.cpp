#include "spreadsheet/xls/drawing_ids.h"

#include <algorithm>
#include <map>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/byte_order.h"

namespace tally::sheet::xls {

namespace {

constexpr uint16_t kFdgg = 0xF006;
constexpr uint16_t kFdg = 0xF008;
constexpr uint16_t kFsp = 0xF00A;
constexpr uint16_t kConnectorRule = 0xF012;
constexpr uint16_t kArcRule = 0xF014;
constexpr uint16_t kCalloutRule = 0xF017;

struct Header {
  uint16_t ver, inst, type;
  uint32_t len;
};

bool ReadHeader(const std::vector<uint8_t>& b, size_t at, Header& h) {
  if (at + 8 > b.size()) return false;
  uint16_t vi = Load16(&b[at]);
  h.ver = vi & 0x0F;
  h.inst = vi >> 4;
  h.type = Load16(&b[at + 2]);
  h.len = Load32(&b[at + 4]);
  return at + 8 + h.len <= b.size() || h.ver == 0x0F;
}

// Calls fn(offset of header, header) for every record in [at, end), descending containers.
template <class Fn>
bool Walk(const std::vector<uint8_t>& b, size_t at, size_t end, Fn fn, int depth = 0) {
  if (depth > 16) return false;
  while (at + 8 <= end) {
    Header h;
    if (!ReadHeader(b, at, h)) return false;
    size_t bodyEnd = at + 8 + h.len;
    if (bodyEnd > end && h.ver != 0x0F) return false;
    if (!fn(at, h)) return false;
    if (h.ver == 0x0F && !Walk(b, at + 8, std::min(bodyEnd, end), fn, depth + 1)) return false;
    at = bodyEnd;
  }
  return true;
}

std::vector<uint8_t> Joined(const std::vector<KeptRecord>& body) {
  std::vector<uint8_t> all;
  for (const KeptRecord& k : body) {
    if (k.type == rec::kMsoDrawing) all.insert(all.end(), k.data.begin(), k.data.end());
  }
  return all;
}

}  // namespace

DrawingIds::DrawingIds(const KeptRecord* group) {
  if (!group) return;
  group_ = group->data;
  Walk(group_, 0, group_.size(), [&](size_t at, const Header& h) {
    if (h.type == kFdgg && !fdgg_) {
      fdgg_ = at;
      valid_ = at + 8 + 16 <= group_.size();
    }
    return true;
  });
}

uint32_t DrawingIds::DrawingOf(const std::vector<KeptRecord>& body) {
  std::vector<uint8_t> all = Joined(body);
  uint32_t id = 0;
  Walk(all, 0, all.size(), [&](size_t, const Header& h) {
    if (h.type == kFdg && !id) id = h.inst;
    return true;
  });
  return id;
}

bool DrawingIds::Renumber(std::vector<KeptRecord>& body) {
  if (!valid_) return false;
  std::vector<uint8_t> all = Joined(body);
  if (all.empty()) return true;
  // Shape ids to patch (offset of the 4 bytes) and the drawing record.
  std::vector<size_t> spids;
  size_t fdg = 0;
  bool ok = Walk(all, 0, all.size(), [&](size_t at, const Header& h) {
    size_t b = at + 8;
    if (h.type == kFdg) {
      if (b + 8 > all.size()) return false;
      fdg = at;
      spids.push_back(b + 4);  // spidCur
    } else if (h.type == kFsp) {
      if (b + 4 > all.size()) return false;
      spids.push_back(b);
    } else if (h.type == kConnectorRule) {
      if (b + 16 > all.size()) return false;
      for (size_t k : {4, 8, 12}) spids.push_back(b + k);
    } else if (h.type == kArcRule || h.type == kCalloutRule) {
      if (b + 8 > all.size()) return false;
      spids.push_back(b + 4);
    }
    return true;
  });
  if (!ok || !fdg) return false;

  uint8_t* head = &group_[fdgg_ + 8];
  uint32_t spidMax = Load32(head), cidcl = Load32(head + 4), csp = Load32(head + 8);
  uint32_t cdg = Load32(head + 12);
  size_t clusters = cidcl ? cidcl - 1 : 0;
  if (fdgg_ + 8 + 16 + clusters * 8 > group_.size()) return false;
  uint32_t newDg = 0;
  for (size_t i = 0; i < clusters; ++i) newDg = std::max(newDg, Load32(head + 16 + 8 * i));
  ++newDg;
  if (newDg > 0xFFF) return false;

  // One new cluster of 1024 shape ids for each cluster the drawing used.
  std::map<uint32_t, uint32_t> clusterMap;
  std::vector<uint8_t> added;
  for (size_t at : spids) {
    uint32_t spid = Load32(&all[at]);
    uint32_t cluster = spid / 1024;
    if (cluster == 0 || clusterMap.count(cluster)) continue;
    uint32_t used = cluster - 1 < clusters ? Load32(head + 16 + 8 * (cluster - 1) + 4) : 1024;
    uint32_t fresh = uint32_t(clusters + clusterMap.size() + 1);
    clusterMap[cluster] = fresh;
    ByteSink(added).U32(newDg);
    ByteSink(added).U32(used);
  }
  for (size_t at : spids) {
    uint32_t spid = Load32(&all[at]);
    auto it = clusterMap.find(spid / 1024);
    if (it != clusterMap.end()) Store32(&all[at], it->second * 1024 + spid % 1024);
  }
  uint16_t vi = Load16(&all[fdg]);
  Store16(&all[fdg], uint16_t((vi & 0x0F) | (newDg << 4)));
  uint32_t shapes = Load32(&all[fdg + 8]);

  // Register the drawing: more clusters, one more drawing, its shapes saved. The containers
  // around the block grow with it.
  std::vector<size_t> enclosing;
  Walk(group_, 0, group_.size(), [&](size_t at, const Header& h) {
    if (h.ver == 0x0F && at < fdgg_ && fdgg_ < at + 8 + h.len) enclosing.push_back(at);
    return true;
  });
  size_t insertAt = fdgg_ + 8 + 16 + clusters * 8;
  group_.insert(group_.begin() + insertAt, added.begin(), added.end());
  head = &group_[fdgg_ + 8];
  uint32_t lastCluster = uint32_t(clusters + clusterMap.size());
  Store32(head, std::max(spidMax, (lastCluster + 1) * 1024));
  Store32(head + 4, uint32_t(cidcl + clusterMap.size()));
  Store32(head + 8, csp + shapes);
  Store32(head + 12, cdg + 1);
  for (size_t at : enclosing)
    Store32(&group_[at + 4], Load32(&group_[at + 4]) + uint32_t(added.size()));
  Store32(&group_[fdgg_ + 4], Load32(&group_[fdgg_ + 4]) + uint32_t(added.size()));

  // Back into the records, each keeping its size.
  size_t from = 0;
  for (KeptRecord& k : body) {
    if (k.type != rec::kMsoDrawing) continue;
    std::copy(all.begin() + from, all.begin() + from + k.data.size(), k.data.begin());
    from += k.data.size();
  }
  changed_ = true;
  return true;
}

}  // namespace tally::sheet::xls
