#include "spreadsheet/xlsx/zip_writer.h"

#include <libdeflate.h>

#include <memory>

#include "automation/atomic_file.h"
#include "automation/error.h"

namespace tally::sheet::xlsx {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint16_t kVersion = 20;  // 2.0: deflate
constexpr uint16_t kUtf8Names = 0x0800;
constexpr uint16_t kDosTime = 0;       // 00:00:00
constexpr uint16_t kDosDate = 0x0021;  // 1980-01-01, the earliest a zip can say
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& why) {
  throw Error(errc::kApplicationDefined, path.string() + ": " + why);
}

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread: allocating one costs more than packing a small part.
libdeflate_compressor& Compressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kDeflateLevel));
  if (!compressor) throw Error(7, "Out of memory");
  return *compressor;
}

}  // namespace

ZipWriter::ZipWriter(std::filesystem::path path) : path_(std::move(path)) {}

void ZipWriter::Add(const std::string& name, const std::string& data) {
  // Without zip64 records a part and the whole file stay under 4 GB.
  if (data.size() > kMax32 || name.size() > 0xFFFF)
    Fail(path_, "the part " + name + " is too large for the file");
  Entry entry;
  entry.name = name;
  entry.size = data.size();
  entry.crc = static_cast<uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
  entry.offset = out_.size();

  libdeflate_compressor& compressor = Compressor();
  const size_t bound = libdeflate_deflate_compress_bound(&compressor, data.size());
  std::string packed(bound, '\0');
  size_t packedSize =
      libdeflate_deflate_compress(&compressor, data.data(), data.size(), packed.data(), bound);
  entry.method = 8;
  if (packedSize == 0 || packedSize >= data.size()) {
    entry.method = 0;
    packedSize = data.size();
  }
  entry.packedSize = packedSize;
  if (out_.size() + 30 + name.size() + packedSize > kMax32)
    Fail(path_, "the workbook is too large for the file");

  Put32(out_, kLocalHeader);
  Put16(out_, kVersion);
  Put16(out_, kUtf8Names);
  Put16(out_, entry.method);
  Put16(out_, kDosTime);
  Put16(out_, kDosDate);
  Put32(out_, entry.crc);
  Put32(out_, static_cast<uint32_t>(entry.packedSize));
  Put32(out_, static_cast<uint32_t>(entry.size));
  Put16(out_, static_cast<uint16_t>(name.size()));
  Put16(out_, 0);
  out_ += name;
  if (entry.method == 8) {
    out_.append(packed.data(), packedSize);
  } else {
    out_ += data;
  }
  // A part added again replaces the earlier one: the directory names the last only.
  auto [last, fresh] = lastByName_.try_emplace(name, entries_.size());
  if (!fresh) {
    entries_[last->second].replaced = true;
    last->second = entries_.size();
  }
  entries_.push_back(std::move(entry));
}

void ZipWriter::Close() {
  std::string directory;
  size_t count = 0;
  for (const Entry& e : entries_) {
    if (e.replaced) continue;
    if (++count > 0xFFFF) Fail(path_, "too many parts for the file");
    Put32(directory, kCentralHeader);
    Put16(directory, kVersion);
    Put16(directory, kVersion);
    Put16(directory, kUtf8Names);
    Put16(directory, e.method);
    Put16(directory, kDosTime);
    Put16(directory, kDosDate);
    Put32(directory, e.crc);
    Put32(directory, static_cast<uint32_t>(e.packedSize));
    Put32(directory, static_cast<uint32_t>(e.size));
    Put16(directory, static_cast<uint16_t>(e.name.size()));
    Put16(directory, 0);  // extra field
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, static_cast<uint32_t>(e.offset));
    directory += e.name;
  }
  if (out_.size() + directory.size() > kMax32)
    Fail(path_, "the workbook is too large for the file");
  const auto directorySize = static_cast<uint32_t>(directory.size());
  Put32(directory, kEndOfDirectory);
  Put16(directory, 0);
  Put16(directory, 0);
  Put16(directory, static_cast<uint16_t>(count));
  Put16(directory, static_cast<uint16_t>(count));
  Put32(directory, directorySize);
  Put32(directory, static_cast<uint32_t>(out_.size()));
  Put16(directory, 0);

  // Nothing reaches the path before the whole file is there: a killed run leaves the old one.
  try {
    AtomicFile file(path_);
    file.Write(out_);
    file.Write(directory);
    file.Commit();
  } catch (const FileWriteError& failure) {
    throw Error(errc::kApplicationDefined, failure.Description());
  }
  out_.clear();
  entries_.clear();
  lastByName_.clear();
}

}  // namespace tally::sheet::xlsx
