#pragma once
// The zip container of an .xlsx, through libzip: reading every entry with a size cap (a
// hostile file cannot make us inflate without end) and writing entries with fast deflate.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct zip;
struct zip_source;

namespace tally::sheet::xlsx {

// Largest part we inflate, and largest total; beyond them the file is refused.
inline constexpr uint64_t kMaxPartBytes = 512ull << 20;
inline constexpr uint64_t kMaxTotalBytes = 2048ull << 20;

struct ZipEntry {
  std::string name;
  std::string data;
};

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
