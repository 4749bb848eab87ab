#include "spreadsheet/xlsx/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "automation/error.h"
#include "spreadsheet/codec.h"

namespace tally::sheet::xlsx {
namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& why,
                       OpenStatus status = OpenStatus::DamagedZip) {
  throw OpenError(status, where + ": " + why,
                  status == OpenStatus::DamagedZip || status == OpenStatus::TooLarge ? why : "");
}

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string MiB(uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

// What an entry may inflate to: past the free allowance, kMaxInflateRatio times its
// compressed size, and never more than kMaxPartBytes.
uint64_t PartAllowance(uint64_t compressed) {
  return std::min(kMaxPartBytes, std::max(kRatioFreeBytes, compressed * kMaxInflateRatio));
}

uint64_t Little(std::string_view bytes, size_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

// The central directory's place: offset, size and entry count, from the end record (or its
// zip64 form); nullopt when bytes hold none.
struct DirectoryPlace {
  uint64_t offset = 0, size = 0, count = 0;
};
std::optional<DirectoryPlace> FindDirectory(std::string_view bytes, uint64_t tailOffset) {
  constexpr size_t kEndRecord = 22;
  if (bytes.size() < kEndRecord) return std::nullopt;
  // The end record sits within the last 64 KiB (its comment) of the file.
  const size_t lowest = bytes.size() > kEndRecord + 0xFFFF ? bytes.size() - kEndRecord - 0xFFFF : 0;
  for (size_t at = bytes.size() - kEndRecord + 1; at-- > lowest;) {
    // The record's comment runs to the end of the file: a signature inside a comment is none.
    if (Little(bytes, at, 4) != 0x06054b50 ||
        at + kEndRecord + Little(bytes, at + 20, 2) != bytes.size())
      continue;
    DirectoryPlace place{Little(bytes, at + 16, 4), Little(bytes, at + 12, 4),
                         Little(bytes, at + 10, 2)};
    const bool zip64 =
        place.offset == 0xFFFFFFFF || place.size == 0xFFFFFFFF || place.count == 0xFFFF;
    if (zip64 && at >= 20 && Little(bytes, at - 20, 4) == 0x07064b50) {
      const uint64_t record = Little(bytes, at - 20 + 8, 8);
      if (record < tailOffset || record - tailOffset + 56 > bytes.size()) return std::nullopt;
      const size_t r = static_cast<size_t>(record - tailOffset);
      if (Little(bytes, r, 4) != 0x06064b50) return std::nullopt;
      place = {Little(bytes, r + 48, 8), Little(bytes, r + 40, 8), Little(bytes, r + 32, 8)};
    }
    return place;
  }
  return std::nullopt;
}

// The tail of the file from its central directory on; empty when it cannot be read.
std::string ReadDirectoryTail(const std::filesystem::path& path, uint64_t& tailOffset) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const auto size = static_cast<uint64_t>(in.tellg());
  const uint64_t lastBlock = std::min<uint64_t>(size, 0xFFFF + 22 + 20 + 56);
  std::string tail(static_cast<size_t>(lastBlock), '\0');
  in.seekg(static_cast<std::streamoff>(size - lastBlock));
  if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) return {};
  const auto place = FindDirectory(tail, size - lastBlock);
  if (!place || place->offset >= size) return {};
  if (place->offset >= size - lastBlock) {
    tailOffset = size - lastBlock;
    return tail;
  }
  // A directory larger than the last block: read from its start (bounded by the file).
  tailOffset = place->offset;
  std::string all(static_cast<size_t>(size - place->offset), '\0');
  in.seekg(static_cast<std::streamoff>(place->offset));
  if (!in.read(all.data(), static_cast<std::streamsize>(all.size()))) return {};
  return all;
}

}  // namespace

class PackedArchive {
 public:
  PackedArchive(zip_t* archive, std::string label) : archive_(archive), label_(std::move(label)) {}
  zip_t* get() const { return archive_.get(); }
  const std::string& label() const { return label_; }
  uint64_t totalAllowance = 0;
  uint64_t total = 0;  // inflated so far, over every entry

 private:
  std::unique_ptr<zip_t, ArchiveCloser> archive_;
  std::string label_;
};

namespace {

std::vector<ZipEntry> OpenAll(zip_t* raw, const std::string& label,
                              const std::vector<std::string>& storedNames) {
  auto archive = std::make_shared<PackedArchive>(raw, label);
  zip_int64_t count = zip_get_num_entries(archive->get(), 0);
  if (count <= 0)
    Fail(label, "the zip archive is empty, so it is not a workbook", OpenStatus::NotAWorkbook);
  // Each entry's stat is read once: the sum of compressed sizes needs them all up front.
  std::vector<zip_stat_t> stats(static_cast<size_t>(count));
  std::vector<bool> statted(stats.size());
  uint64_t compressedSum = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t& st = stats[static_cast<size_t>(i)];
    zip_stat_init(&st);
    statted[static_cast<size_t>(i)] =
        zip_stat_index(archive->get(), static_cast<zip_uint64_t>(i), 0, &st) == 0;
    if (statted[static_cast<size_t>(i)] && (st.valid & ZIP_STAT_COMP_SIZE))
      compressedSum += st.comp_size;
  }
  archive->totalAllowance =
      std::min(kMaxTotalBytes, std::max(kRatioFreeBytes * 4, compressedSum * kMaxInflateRatio));
  std::vector<ZipEntry> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive->get(), i, ZIP_FL_ENC_GUESS);
    if (!name) Fail(label, "entry " + std::to_string(i) + " has no readable name");
    std::string stored = name;
    std::string nameWithNul;
    if (storedNames.size() == static_cast<size_t>(count)) {
      const std::string& full = storedNames[static_cast<size_t>(i)];
      if (full.find('\0') != std::string::npos) nameWithNul = full;
    }
    if (stored.empty() || stored.back() == '/' || stored.back() == '\\') continue;  // folder
    std::string entryName = SafeEntryName(stored);
    if (entryName.empty()) Fail(label, "entry '" + stored + "' has no usable name");
    const zip_stat_t& st = stats[static_cast<size_t>(i)];
    if (statted[static_cast<size_t>(i)] && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
        st.encryption_method != ZIP_EM_NONE)
      Fail(label, "entry " + entryName + " is encrypted; a protected workbook cannot be read",
           OpenStatus::Encrypted);
    const uint64_t allowance =
        (st.valid & ZIP_STAT_COMP_SIZE) ? PartAllowance(st.comp_size) : kMaxPartBytes;
    if ((st.valid & ZIP_STAT_SIZE) && st.size > allowance)
      Fail(label,
           "entry " + entryName + " inflates to " + std::to_string(st.size) +
               " bytes, more than the " + MiB(allowance) + " allowed for it",
           OpenStatus::TooLarge);
    ZipEntry entry;
    entry.name = std::move(entryName);
    entry.nameWithNul = std::move(nameWithNul);
    if (entry.name != stored) {
      std::string slashed = stored;
      for (char& c : slashed)
        if (c == '\\') c = '/';
      // Backslashes alone are a common writer's habit, not worth a word.
      if (slashed != entry.name) entry.renamedFrom = stored;
    }
    entry.packed = archive;
    entry.index = static_cast<uint64_t>(i);
    entry.allowance = allowance;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<ZipEntry> InflateAll(std::vector<ZipEntry> entries) {
  for (ZipEntry& entry : entries) Inflate(entry);
  return entries;
}

}  // namespace

std::string SafeEntryName(std::string_view stored) {
  std::vector<std::string_view> segments;
  size_t at = 0;
  std::string slashed(stored);
  for (char& c : slashed)
    if (c == '\\') c = '/';
  std::string_view rest = slashed;
  // A drive ("C:") is as absolute as a leading slash.
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
    rest.remove_prefix(2);
  while (at <= rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view segment = rest.substr(at, end - at);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    at = end + 1;
  }
  std::string out;
  for (std::string_view segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

std::vector<std::string> StoredEntryNames(std::string_view bytes, uint64_t tailOffset) {
  const auto place = FindDirectory(bytes, tailOffset);
  std::vector<std::string> names;
  if (!place || place->offset < tailOffset) return names;
  size_t at = static_cast<size_t>(place->offset - tailOffset);
  for (uint64_t n = 0; n < place->count; ++n) {
    if (at + 46 > bytes.size() || Little(bytes, at, 4) != 0x02014b50) return {};
    const size_t nameLength = static_cast<size_t>(Little(bytes, at + 28, 2));
    const size_t extra = static_cast<size_t>(Little(bytes, at + 30, 2));
    const size_t comment = static_cast<size_t>(Little(bytes, at + 32, 2));
    if (at + 46 + nameLength > bytes.size()) return {};
    names.emplace_back(bytes.substr(at + 46, nameLength));
    at += 46 + nameLength + extra + comment;
  }
  return names;
}

void InflateChunks(ZipEntry& entry, const std::function<void(std::string_view)>& sink,
                   size_t chunkBytes) {
  chunkBytes = std::max<size_t>(chunkBytes, 1);
  if (!entry.packed) {
    const std::string_view data = entry.data;
    for (size_t at = 0; at < data.size(); at += chunkBytes) sink(data.substr(at, chunkBytes));
    return;
  }
  const std::shared_ptr<PackedArchive> archive = std::move(entry.packed);
  const std::string& label = archive->label();
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive->get(), entry.index, 0));
  if (!file)
    Fail(label, "entry " + entry.name + " cannot be opened: " + zip_strerror(archive->get()));
  std::vector<char> chunk(chunkBytes);
  uint64_t size = 0;
  while (true) {
    zip_int64_t n = zip_fread(file.get(), chunk.data(), chunk.size());
    if (n < 0) Fail(label, "entry " + entry.name + " is damaged: " + zip_file_strerror(file.get()));
    if (n == 0) break;
    size += static_cast<uint64_t>(n);
    archive->total += static_cast<uint64_t>(n);
    // Declared sizes can lie: the bytes themselves are counted.
    if (size > entry.allowance)
      Fail(label,
           "entry " + entry.name + " inflates past the " + MiB(entry.allowance) + " allowed for it",
           OpenStatus::TooLarge);
    if (archive->total > archive->totalAllowance)
      Fail(label,
           "the package inflates past the " + MiB(archive->totalAllowance) +
               " allowed for a file of its size",
           OpenStatus::TooLarge);
    sink(std::string_view(chunk.data(), static_cast<size_t>(n)));
  }
}

void Inflate(ZipEntry& entry) {
  if (!entry.packed) return;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(entry.packed->get(), entry.index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
    entry.data.reserve(static_cast<size_t>(std::min<uint64_t>(st.size, entry.allowance)));
  InflateChunks(entry, [&](std::string_view piece) { entry.data.append(piece); });
}

std::vector<ZipEntry> OpenZip(const std::filesystem::path& path) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!z) Fail(path.string(), "not a readable zip archive (" + ZipErrorText(code) + ")");
  uint64_t tailOffset = 0;
  const std::string tail = ReadDirectoryTail(path, tailOffset);
  return OpenAll(z, path.string(), StoredEntryNames(tail, tailOffset));
}

std::vector<ZipEntry> OpenZipBuffer(const std::string& bytes, const std::string& label) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!src) Fail(label, "cannot read the buffer");
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
  if (!z) {
    std::string why = zip_error_strerror(&error);
    zip_source_free(src);
    zip_error_fini(&error);
    Fail(label, "not a readable zip archive (" + why + ")");
  }
  zip_error_fini(&error);
  return OpenAll(z, label, StoredEntryNames(bytes));
}

std::vector<ZipEntry> ReadZip(const std::filesystem::path& path) {
  return InflateAll(OpenZip(path));
}

std::vector<ZipEntry> ReadZipBuffer(const std::string& bytes, const std::string& label) {
  return InflateAll(OpenZipBuffer(bytes, label));
}

}  // namespace tally::sheet::xlsx
