#pragma once
// The zip container of an .xlsx, through libzip: reading every entry with a size cap (a
// hostile file cannot make us inflate without end) and writing entries with fast deflate.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_source;

namespace tally::sheet::xlsx {

// Largest part we inflate, and largest total; beyond them the file is refused.
inline constexpr uint64_t kMaxPartBytes = 512ull << 20;
inline constexpr uint64_t kMaxTotalBytes = 2048ull << 20;
// Past the first kRatioFreeBytes, a part may inflate to at most kMaxInflateRatio times its
// compressed size, and the whole package to kMaxInflateRatio times the compressed sum: what a
// file can make us hold stays in proportion to what it really contains.
inline constexpr uint64_t kMaxInflateRatio = 100;
inline constexpr uint64_t kRatioFreeBytes = 16ull << 20;

struct ZipEntry {
  std::string name;
  std::string data;
  // The name as stored, when it had to be made a safe part name (absolute, "..", "." or
  // empty segments); empty otherwise.
  std::string renamedFrom;
};

// A stored name as a part name inside the package: backslashes as slashes, no leading slash
// or drive, "." and empty segments dropped, ".." resolved without climbing above the root.
std::string SafeEntryName(std::string_view stored);

// All entries in file order. Error 1004 naming the file (and entry) when it is no zip, is
// damaged, encrypted, or inflates past the caps.
std::vector<ZipEntry> ReadZip(const std::filesystem::path& path);
// The same from memory (fuzzing, tests).
std::vector<ZipEntry> ReadZipBuffer(const std::string& bytes, const std::string& label);

class ZipWriter {
 public:
  // Nothing reaches path before Close, which replaces it in one step (AtomicFile).
  explicit ZipWriter(const std::filesystem::path& path);
  ~ZipWriter();  // discards when Close was not reached
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Takes the bytes over; they are compressed at Close.
  void Add(const std::string& name, std::string data);
  void Close();

 private:
  std::filesystem::path path_;
  zip_source* source_ = nullptr;
  zip* archive_ = nullptr;
  std::vector<std::unique_ptr<std::string>> buffers_;  // alive until Close
};

}  // namespace tally::sheet::xlsx
