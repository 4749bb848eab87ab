#pragma once
// Reading the zip container of an .xlsx through libzip, every entry with a size cap (a
// hostile file cannot make us inflate without end). Writing: zip_writer.h.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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
  // The name as the directory stores it when it holds a NUL byte, which libzip does not
  // hand out as it stands; empty otherwise.
  std::string nameWithNul;
};

// A stored name as a part name inside the package: backslashes as slashes, no leading slash
// or drive, "." and empty segments dropped, ".." resolved without climbing above the root.
std::string SafeEntryName(std::string_view stored);

// The entry names as the central directory of a zip file stores them, NUL bytes included, in
// directory order; empty when the directory cannot be found. bytes is the file, or any tail
// of it that holds the directory; tailOffset is where that tail starts in the file.
std::vector<std::string> StoredEntryNames(std::string_view bytes, uint64_t tailOffset = 0);

// All entries in file order. Error 1004 naming the file (and entry) when it is no zip, is
// damaged, encrypted, or inflates past the caps.
std::vector<ZipEntry> ReadZip(const std::filesystem::path& path);
// The same from memory (fuzzing, tests).
std::vector<ZipEntry> ReadZipBuffer(const std::string& bytes, const std::string& label);

}  // namespace tally::sheet::xlsx
