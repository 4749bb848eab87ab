#pragma once
// Reading the zip container of an .xlsx through libzip, every entry with a size cap (a
// hostile file cannot make us inflate without end). Writing: zip_writer.h.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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
// Bytes inflated at a time when a part is read piece by piece.
inline constexpr size_t kInflateChunkBytes = 64u << 10;

class PackedArchive;  // an open archive whose entries are inflated when asked for

struct ZipEntry {
  std::string name;
  std::string data;  // empty while the entry is still packed
  // The name as stored, when it had to be made a safe part name (absolute, "..", "." or
  // empty segments); empty otherwise.
  std::string renamedFrom;
  // The name as the directory stores it when it holds a NUL byte, which libzip does not
  // hand out as it stands; empty otherwise.
  std::string nameWithNul;
  // Set while the bytes are still in the archive (OpenZip): Inflate or InflateChunks reads them.
  std::shared_ptr<PackedArchive> packed;
  uint64_t index = 0;      // in the archive
  uint64_t allowance = 0;  // what the entry may inflate to
};

// A packed entry's bytes into data; nothing to do for one already inflated. Error 1004 as
// ReadZip when it is damaged or inflates past the caps.
void Inflate(ZipEntry& entry);
// The entry's bytes handed to sink piece by piece, at most chunkBytes at a time, so a packed
// entry is never held whole; the caps hold as for Inflate. A packed entry is read once: it
// is empty afterwards.
void InflateChunks(ZipEntry& entry, const std::function<void(std::string_view)>& sink,
                   size_t chunkBytes = kInflateChunkBytes);

// A stored name as a part name inside the package: backslashes as slashes, no leading slash
// or drive, "." and empty segments dropped, ".." resolved without climbing above the root.
std::string SafeEntryName(std::string_view stored);

// The entry names as the central directory of a zip file stores them, NUL bytes included, in
// directory order; empty when the directory cannot be found. bytes is the file, or any tail
// of it that holds the directory; tailOffset is where that tail starts in the file.
std::vector<std::string> StoredEntryNames(std::string_view bytes, uint64_t tailOffset = 0);

// All entries in file order, still packed: names, sizes and encryption are checked, the
// bytes are inflated when asked for. Error 1004 naming the file (and entry) when it is no
// zip, is damaged or encrypted, or declares sizes past the caps.
std::vector<ZipEntry> OpenZip(const std::filesystem::path& path);
// The same from memory; bytes must outlive the entries.
std::vector<ZipEntry> OpenZipBuffer(const std::string& bytes, const std::string& label);
// All entries in file order, inflated.
std::vector<ZipEntry> ReadZip(const std::filesystem::path& path);
// The same from memory (fuzzing, tests).
std::vector<ZipEntry> ReadZipBuffer(const std::string& bytes, const std::string& label);

}  // namespace tally::sheet::xlsx
