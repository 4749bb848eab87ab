#include "spreadsheet/xls/compound_file.h"

#include <algorithm>
#include <cstring>

#include "automation/ascii_case.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/utf16.h"
#include "spreadsheet/xls/xls_error.h"

namespace tally::sheet::xls {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniSectorSize = 64;
constexpr size_t kEntrySize = 128;

[[noreturn]] void Damaged(uint64_t offset, const std::string& what) {
  throw XlsError(XlsStatus::DamagedContainer, offset, "damaged compound file: " + what, what);
}

}  // namespace

bool CompoundFile::HasSignature(std::span<const uint8_t> bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

const uint8_t* CompoundFile::Sector(uint32_t index) const {
  return bytes_.data() + (uint64_t(index) + 1) * sectorSize_;
}

std::vector<uint32_t> CompoundFile::Chain(uint32_t start, const std::vector<uint32_t>& table,
                                          uint64_t limit, const char* what) const {
  std::vector<uint32_t> chain;
  std::vector<bool> seen(table.size(), false);
  uint32_t s = start;
  while (s != kEndOfChain) {
    if (s >= table.size()) {
      Damaged(0, std::string(what) + " chain points to sector " + std::to_string(s) +
                     ", outside the " + std::to_string(table.size()) + " the table describes");
    }
    if (seen[s]) Damaged(0, std::string(what) + " chain loops at sector " + std::to_string(s));
    if (chain.size() >= limit) break;  // longer than needed: the rest is never read
    seen[s] = true;
    chain.push_back(s);
    s = table[s];
  }
  return chain;
}

CompoundFile CompoundFile::Parse(std::span<const uint8_t> bytes) {
  if (!HasSignature(bytes)) {
    Fail(XlsStatus::NotCompoundFile, 0, "not an Excel workbook (no compound-file signature)");
  }
  if (bytes.size() < 512) Damaged(0, "file shorter than its header");
  CompoundFile cf;
  cf.bytes_ = bytes;
  const uint8_t* h = bytes.data();
  uint16_t shift = Load16(h + 0x1E);
  if (shift != 9 && shift != 12) Damaged(0x1E, "sector shift " + std::to_string(shift));
  if (Load16(h + 0x20) != 6) Damaged(0x20, "mini sector shift is not 6");
  cf.sectorSize_ = 1u << shift;
  if (bytes.size() < cf.sectorSize_) Damaged(0, "file shorter than its header sector");
  cf.sectorCount_ = uint32_t((bytes.size() - cf.sectorSize_) / cf.sectorSize_);
  const uint32_t perSector = cf.sectorSize_ / 4;

  uint32_t fatCount = Load32(h + 0x2C);
  uint32_t firstDir = Load32(h + 0x30);
  uint32_t firstMiniFat = Load32(h + 0x3C);
  uint32_t miniFatCount = Load32(h + 0x40);
  uint32_t firstDifat = Load32(h + 0x44);
  uint32_t difatCount = Load32(h + 0x48);
  if (fatCount > cf.sectorCount_) {
    Damaged(0x2C, "header claims " + std::to_string(fatCount) + " FAT sectors in a file of " +
                      std::to_string(cf.sectorCount_) + " sectors");
  }
  if (difatCount > cf.sectorCount_) Damaged(0x48, "DIFAT sector count beyond the file");

  // The FAT sector list: 109 entries in the header, then the DIFAT chain.
  std::vector<uint32_t> fatSectors;
  for (uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
    fatSectors.push_back(Load32(h + 0x4C + 4 * i));
  }
  std::vector<bool> difatSeen(cf.sectorCount_, false);
  uint32_t d = firstDifat;
  for (uint32_t n = 0; fatSectors.size() < fatCount; ++n) {
    if (d == kEndOfChain || d == kFree) break;
    if (d >= cf.sectorCount_)
      Damaged(0x44, "DIFAT sector " + std::to_string(d) + " outside the file");
    if (difatSeen[d]) Damaged(0x44, "DIFAT chain loops at sector " + std::to_string(d));
    difatSeen[d] = true;
    const uint8_t* p = cf.Sector(d);
    for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i) {
      fatSectors.push_back(Load32(p + 4 * i));
    }
    d = Load32(p + 4 * (perSector - 1));
  }
  if (fatSectors.size() < fatCount) {
    Damaged(0x44, "DIFAT lists " + std::to_string(fatSectors.size()) + " of " +
                      std::to_string(fatCount) + " FAT sectors");
  }
  cf.fat_.reserve(size_t(fatCount) * perSector);
  for (uint32_t s : fatSectors) {
    if (s >= cf.sectorCount_)
      Damaged(0x4C, "FAT sector " + std::to_string(s) + " outside the file");
    const uint8_t* p = cf.Sector(s);
    for (uint32_t i = 0; i < perSector; ++i) cf.fat_.push_back(Load32(p + 4 * i));
  }
  // Entries past the end of the file can never be read.
  if (cf.fat_.size() > cf.sectorCount_) cf.fat_.resize(cf.sectorCount_);

  // Directory.
  std::vector<uint32_t> dirChain = cf.Chain(firstDir, cf.fat_, cf.sectorCount_, "directory");
  if (dirChain.empty()) Damaged(0x30, "empty directory");
  std::vector<uint8_t> dir;
  dir.reserve(dirChain.size() * cf.sectorSize_);
  for (uint32_t s : dirChain) dir.insert(dir.end(), cf.Sector(s), cf.Sector(s) + cf.sectorSize_);
  const size_t entryCount = dir.size() / kEntrySize;
  auto entryAt = [&](uint32_t i) { return dir.data() + size_t(i) * kEntrySize; };
  auto readEntry = [&](uint32_t i) {
    const uint8_t* e = entryAt(i);
    CompoundEntry entry;
    uint16_t nameBytes = std::min<uint16_t>(Load16(e + 0x40), 64);
    size_t units = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
    std::u16string name(units, u'\0');
    for (size_t k = 0; k < units; ++k) name[k] = char16_t(Load16(e + 2 * k));
    AppendUtf16(entry.name, name.data(), name.size());
    entry.type = e[0x42];
    std::copy(e + 0x50, e + 0x60, entry.clsid.begin());
    entry.start = Load32(e + 0x74);
    entry.size = Load64(e + 0x78);
    if (cf.sectorSize_ == 512) entry.size &= 0xFFFFFFFFu;  // high half undefined in version 3
    return entry;
  };
  CompoundEntry root = readEntry(0);
  if (root.type != 5)
    Damaged(uint64_t(dirChain[0] + 1) * cf.sectorSize_, "first directory entry is not the root");

  // Mini stream and mini FAT.
  if (root.size > 0 && root.start != kEndOfChain) {
    uint64_t sectors = (root.size + cf.sectorSize_ - 1) / cf.sectorSize_;
    if (sectors > cf.sectorCount_) Damaged(0, "mini stream larger than the file");
    std::vector<uint32_t> chain = cf.Chain(root.start, cf.fat_, sectors, "mini stream");
    if (chain.size() < sectors) Damaged(0, "mini stream chain shorter than its size");
    cf.miniStream_.reserve(chain.size() * cf.sectorSize_);
    for (uint32_t s : chain) {
      cf.miniStream_.insert(cf.miniStream_.end(), cf.Sector(s), cf.Sector(s) + cf.sectorSize_);
    }
    cf.miniStream_.resize(root.size);
  }
  if (miniFatCount > 0 && firstMiniFat != kEndOfChain) {
    if (miniFatCount > cf.sectorCount_) Damaged(0x40, "mini FAT larger than the file");
    std::vector<uint32_t> chain = cf.Chain(firstMiniFat, cf.fat_, miniFatCount, "mini FAT");
    for (uint32_t s : chain) {
      const uint8_t* p = cf.Sector(s);
      for (uint32_t i = 0; i < perSector; ++i) cf.miniFat_.push_back(Load32(p + 4 * i));
    }
  }

  // Each storage's children form a red-black tree under its child pointer. Every entry may be
  // reached once only, so a loop anywhere ends in an error; storages nest 16 deep at most.
  std::vector<bool> visited(entryCount, false);
  visited[0] = true;
  auto siblings = [&](uint32_t start) {
    std::vector<uint32_t> found, pending{start};
    while (!pending.empty()) {
      uint32_t i = pending.back();
      pending.pop_back();
      if (i == kNoStream) continue;
      if (i >= entryCount)
        Damaged(0, "directory entry " + std::to_string(i) + " outside the directory");
      if (visited[i]) Damaged(0, "directory tree loops at entry " + std::to_string(i));
      visited[i] = true;
      found.push_back(i);
      pending.push_back(Load32(entryAt(i) + 0x44));
      pending.push_back(Load32(entryAt(i) + 0x48));
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  auto build = [&](auto& self, uint32_t start, int depth) -> std::vector<CompoundEntry> {
    std::vector<CompoundEntry> out;
    for (uint32_t i : siblings(start)) {
      CompoundEntry entry = readEntry(i);
      if (entry.type != 1 && entry.type != 2) continue;
      if (entry.type == 1 && depth < 16)
        entry.children = self(self, Load32(entryAt(i) + 0x4C), depth + 1);
      out.push_back(std::move(entry));
    }
    return out;
  };
  cf.root_ = build(build, Load32(entryAt(0) + 0x4C), 0);
  for (const CompoundEntry& e : cf.root_) {
    if (e.type == 2) cf.streams_.push_back(e);
  }
  return cf;
}

const CompoundEntry* CompoundFile::Find(std::string_view name) const {
  for (const CompoundEntry& e : streams_) {
    if (SameLetters(e.name, name)) return &e;
  }
  return nullptr;
}

std::vector<uint8_t> CompoundFile::Read(const CompoundEntry& entry) const {
  std::vector<uint8_t> out;
  if (entry.size == 0) return out;
  if (entry.size < kMiniCutoff) {
    if (entry.size > miniStream_.size())
      Damaged(0, "stream " + entry.name + " larger than the mini stream");
    uint64_t sectors = (entry.size + kMiniSectorSize - 1) / kMiniSectorSize;
    std::vector<uint32_t> chain = Chain(entry.start, miniFat_, sectors, "mini FAT");
    if (chain.size() < sectors) Damaged(0, "stream " + entry.name + " shorter than its size");
    out.reserve(chain.size() * kMiniSectorSize);
    for (uint32_t s : chain) {
      uint64_t at = uint64_t(s) * kMiniSectorSize;
      if (at + kMiniSectorSize > miniStream_.size())
        Damaged(0, "mini sector outside the mini stream");
      out.insert(out.end(), miniStream_.begin() + at, miniStream_.begin() + at + kMiniSectorSize);
    }
  } else {
    uint64_t sectors = (entry.size + sectorSize_ - 1) / sectorSize_;
    if (sectors > sectorCount_) {
      Damaged(0, "stream " + entry.name + " claims " + std::to_string(entry.size) +
                     " bytes, more than the file holds");
    }
    std::vector<uint32_t> chain = Chain(entry.start, fat_, sectors, "FAT");
    if (chain.size() < sectors) Damaged(0, "stream " + entry.name + " shorter than its size");
    out.reserve(chain.size() * sectorSize_);
    for (uint32_t s : chain) out.insert(out.end(), Sector(s), Sector(s) + sectorSize_);
  }
  out.resize(entry.size);
  return out;
}

// ---- writing ----

namespace {

constexpr uint32_t kSector = 512;

struct DirEntry {
  std::u16string name;
  uint8_t type = 0;
  std::array<uint8_t, 16> clsid{};
  uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  uint32_t start = kEndOfChain;
  uint64_t size = 0;
};

// Directory order: shorter names first, then by upper-cased UTF-16 units.
bool DirLess(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return x < y;
  }
  return false;
}

// Balanced binary tree over sorted indices; returns the subtree's root index.
uint32_t BuildTree(std::vector<DirEntry>& entries, const std::vector<uint32_t>& order, size_t lo,
                   size_t hi) {
  if (lo >= hi) return kNoStream;
  size_t mid = (lo + hi) / 2;
  uint32_t node = order[mid];
  entries[node].left = BuildTree(entries, order, lo, mid);
  entries[node].right = BuildTree(entries, order, mid + 1, hi);
  return node;
}

void PadToSector(std::vector<uint8_t>& out) {
  out.resize((out.size() + kSector - 1) / kSector * kSector, 0);
}

}  // namespace

std::vector<uint8_t> BuildCompoundFile(const std::vector<CompoundItem>& items) {
  std::vector<DirEntry> entries(1);
  entries[0].name = u"Root Entry";
  entries[0].type = 5;

  std::vector<uint8_t> body;  // sectors after the header
  std::vector<uint32_t> fat;  // one entry per sector of body
  auto appendChain = [&](const uint8_t* data, size_t size) -> uint32_t {
    if (size == 0) return kEndOfChain;
    uint32_t first = uint32_t(body.size() / kSector);
    body.insert(body.end(), data, data + size);
    PadToSector(body);
    uint32_t last = uint32_t(body.size() / kSector);
    for (uint32_t s = first; s < last; ++s) fat.push_back(s + 1 == last ? kEndOfChain : s + 1);
    return first;
  };

  std::vector<uint8_t> mini;
  std::vector<uint32_t> miniFat;
  // Adds the items as entries, then each storage's children as a tree of their own.
  auto add = [&](auto& self, const std::vector<CompoundItem>& list, uint32_t parent) -> void {
    std::vector<uint32_t> indexOf;
    for (const CompoundItem& item : list) {
      DirEntry e;
      e.name = ToUtf16(item.name);
      if (e.name.size() > 31) e.name.resize(31);
      e.type = item.storage ? 1 : 2;
      e.clsid = item.clsid;
      if (item.storage) {
        e.start = 0;
      } else {
        e.size = item.data.size();
        if (item.data.size() >= kMiniCutoff) {
          e.start = appendChain(item.data.data(), item.data.size());
        } else if (!item.data.empty()) {
          uint32_t first = uint32_t(mini.size() / kMiniSectorSize);
          mini.insert(mini.end(), item.data.begin(), item.data.end());
          mini.resize((mini.size() + kMiniSectorSize - 1) / kMiniSectorSize * kMiniSectorSize, 0);
          uint32_t last = uint32_t(mini.size() / kMiniSectorSize);
          for (uint32_t m = first; m < last; ++m) {
            miniFat.push_back(m + 1 == last ? kEndOfChain : m + 1);
          }
          e.start = first;
        }
      }
      indexOf.push_back(uint32_t(entries.size()));
      entries.push_back(std::move(e));
    }
    std::vector<uint32_t> order = indexOf;
    std::sort(order.begin(), order.end(),
              [&](uint32_t x, uint32_t y) { return DirLess(entries[x].name, entries[y].name); });
    entries[parent].child = BuildTree(entries, order, 0, order.size());
    for (size_t k = 0; k < list.size(); ++k) {
      if (list[k].storage) self(self, list[k].children, indexOf[k]);
    }
  };
  add(add, items, 0);
  entries[0].start = appendChain(mini.data(), mini.size());
  entries[0].size = mini.size();

  uint32_t firstMiniFat = kEndOfChain, miniFatSectors = 0;
  if (!miniFat.empty()) {
    std::vector<uint8_t> bytes;
    ByteSink sink(bytes);
    for (uint32_t v : miniFat) sink.U32(v);
    while (bytes.size() % kSector) sink.U32(kFree);
    miniFatSectors = uint32_t(bytes.size() / kSector);
    firstMiniFat = appendChain(bytes.data(), bytes.size());
  }

  std::vector<uint8_t> dir;
  {
    ByteSink sink(dir);
    for (const DirEntry& e : entries) {
      size_t start = dir.size();
      for (char16_t c : e.name) sink.U16(c);
      dir.resize(start + 64, 0);
      sink.U16(uint16_t((e.name.size() + 1) * 2));
      sink.U8(e.type);
      sink.U8(1);  // black
      sink.U32(e.left);
      sink.U32(e.right);
      sink.U32(e.child);
      if (e.type == 5) {  // the workbook class
        static constexpr uint8_t kClsid[16] = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
        sink.Bytes(kClsid, 16);
      } else {
        sink.Bytes(e.clsid.data(), 16);
      }
      sink.Zeros(4 + 16);  // state bits, times
      sink.U32(e.start);
      sink.U64(e.size);
    }
    while (dir.size() % kSector) {
      sink.Zeros(0x44);
      sink.U32(kNoStream);
      sink.U32(kNoStream);
      sink.U32(kNoStream);
      sink.Zeros(kEntrySize - 0x50);
    }
  }
  uint32_t firstDir = appendChain(dir.data(), dir.size());

  // FAT and DIFAT sectors cover themselves too: grow until the counts settle.
  const uint32_t perSector = kSector / 4;
  uint32_t dataSectors = uint32_t(body.size() / kSector);
  uint32_t fatSectors = 0, difatSectors = 0;
  for (;;) {
    uint32_t total = dataSectors + fatSectors + difatSectors;
    uint32_t needFat = (total + perSector - 1) / perSector;
    uint32_t needDifat = needFat > 109 ? (needFat - 109 + perSector - 2) / (perSector - 1) : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  uint32_t firstFat = dataSectors;
  uint32_t firstDifatSector = firstFat + fatSectors;
  for (uint32_t i = 0; i < fatSectors; ++i) fat.push_back(kFatSector);
  for (uint32_t i = 0; i < difatSectors; ++i) fat.push_back(kDifatSector);
  fat.resize(size_t(fatSectors) * perSector, kFree);

  std::vector<uint8_t> out;
  out.reserve(kSector + body.size() + (fatSectors + difatSectors) * kSector);
  ByteSink sink(out);
  sink.Bytes(kSignature, 8);
  sink.Zeros(16);
  sink.U16(0x003E);
  sink.U16(0x0003);
  sink.U16(0xFFFE);
  sink.U16(9);
  sink.U16(6);
  sink.Zeros(6);
  sink.U32(0);  // directory sectors: always 0 in version 3
  sink.U32(fatSectors);
  sink.U32(firstDir);
  sink.U32(0);
  sink.U32(kMiniCutoff);
  sink.U32(firstMiniFat);
  sink.U32(miniFatSectors);
  sink.U32(difatSectors ? firstDifatSector : kEndOfChain);
  sink.U32(difatSectors);
  for (uint32_t i = 0; i < 109; ++i) sink.U32(i < fatSectors ? firstFat + i : kFree);
  sink.Bytes(body.data(), body.size());
  for (uint32_t v : fat) sink.U32(v);
  uint32_t listed = std::min<uint32_t>(fatSectors, 109);
  for (uint32_t d = 0; d < difatSectors; ++d) {
    for (uint32_t i = 0; i + 1 < perSector; ++i) {
      sink.U32(listed < fatSectors ? firstFat + listed : kFree);
      if (listed < fatSectors) ++listed;
    }
    sink.U32(d + 1 < difatSectors ? firstDifatSector + d + 1 : kEndOfChain);
  }
  return out;
}

}  // namespace tally::sheet::xls
