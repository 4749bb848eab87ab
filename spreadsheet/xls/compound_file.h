#pragma once
// The compound-file container (a FAT file system inside one file) that holds the BIFF8
// Workbook stream and the document property streams.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tally::sheet::xls {

struct CompoundEntry {
  std::string name;  // UTF-8
  uint8_t type = 0;  // 1 storage, 2 stream, 5 root
  uint32_t start = 0;
  uint64_t size = 0;
  std::array<uint8_t, 16> clsid{};
  std::vector<CompoundEntry> children;  // of a storage
};

// Read side. Views the bytes it was parsed from; they must outlive it.
class CompoundFile {
 public:
  // XlsError (DamagedContainer, NotCompoundFile) when the structures are broken: cycles,
  // sectors outside the file, sizes the file cannot hold.
  static CompoundFile Parse(std::span<const uint8_t> bytes);

  static bool HasSignature(std::span<const uint8_t> bytes);

  // Streams directly under the root storage.
  const std::vector<CompoundEntry>& RootStreams() const { return streams_; }
  // Everything under the root storage, storages with their children.
  const std::vector<CompoundEntry>& Root() const { return root_; }
  // Letter case ignored; nullptr when absent.
  const CompoundEntry* Find(std::string_view name) const;
  std::vector<uint8_t> Read(const CompoundEntry& entry) const;

  uint32_t SectorSize() const { return sectorSize_; }

 private:
  std::vector<uint32_t> Chain(uint32_t start, const std::vector<uint32_t>& table, uint64_t limit,
                              const char* what) const;
  const uint8_t* Sector(uint32_t index) const;

  std::span<const uint8_t> bytes_;
  uint32_t sectorSize_ = 512;
  uint32_t sectorCount_ = 0;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFat_;
  std::vector<uint8_t> miniStream_;
  std::vector<CompoundEntry> streams_;
  std::vector<CompoundEntry> root_;
};

// A stream (data) or a storage (children) to write.
struct CompoundItem {
  static CompoundItem Stream(std::string name, std::vector<uint8_t> data) {
    CompoundItem item;
    item.name = std::move(name);
    item.data = std::move(data);
    return item;
  }
  std::string name;  // UTF-8, at most 31 UTF-16 units
  std::vector<uint8_t> data;
  bool storage = false;
  std::array<uint8_t, 16> clsid{};
  std::vector<CompoundItem> children;
};
using NamedStream = CompoundItem;

// Write side: a version-3 container (512-byte sectors) with the given items under the root.
std::vector<uint8_t> BuildCompoundFile(const std::vector<CompoundItem>& items);

}  // namespace tally::sheet::xls
