#pragma once
// Writes the zip container of an .xlsx: every part deflated with libdeflate at a level at
// least as strong as zlib's default, in the order added, with fixed times so that the same
// workbook gives the same bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace tally::sheet::xlsx {

// libdeflate's levels run 1 to 12; 6 packs XML a little tighter than zlib's default 6 and in
// about half its time (bench/README.md).
inline constexpr int kDeflateLevel = 6;

class ZipWriter {
 public:
  // Nothing reaches path before Close, which replaces it in one step (AtomicFile).
  explicit ZipWriter(std::filesystem::path path);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Compresses the part at once; its bytes are not kept.
  void Add(const std::string& name, const std::string& data);
  // Writes the file; Error 1004 naming it when it cannot be written.
  void Close();

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t packedSize = 0;
    uint16_t method = 0;  // 8 deflate, 0 stored (when deflate would not make it smaller)
    uint64_t offset = 0;
    bool replaced = false;
  };

  std::filesystem::path path_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> lastByName_;  // the entry the directory names
  std::string out_;                                     // local headers and data so far
};

}  // namespace tally::sheet::xlsx
