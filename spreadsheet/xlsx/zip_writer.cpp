#include "spreadsheet/xlsx/zip_writer.h"

#include <algorithm>

#include "automation/error.h"

namespace tally::sheet::xlsx {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kDataDescriptor = 0x08074b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint16_t kVersion = 20;  // 2.0: deflate
constexpr uint16_t kUtf8Names = 0x0800;
constexpr uint16_t kSizesAfterData = 0x0008;
constexpr uint16_t kDosTime = 0;       // 00:00:00
constexpr uint16_t kDosDate = 0x0021;  // 1980-01-01, the earliest a zip can say
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr size_t kFileBuffer = 1u << 20;
constexpr unsigned kMaxWorkers = 8;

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

}  // namespace

ZipWriter::ZipWriter(std::filesystem::path path, ZipOptions options)
    : path_(std::move(path)), options_(options) {}

ZipWriter::~ZipWriter() = default;

DeflatePool* ZipWriter::Pool() {
  if (!pool_) {
    unsigned workers = options_.workers ? options_.workers : UsableProcessors();
    pool_ = std::make_unique<DeflatePool>(std::min(workers, kMaxWorkers));
  }
  return pool_.get();
}

void ZipWriter::CheckOpen(const char* what) const {
  if (closed_) Fail(path_, std::string(what) + " after the file was closed");
  if (streamed_) Fail(path_, std::string(what) + " while the part " + streamed_->name + " streams");
}

void ZipWriter::Emit(std::string_view bytes) {
  // Without zip64 records the whole file stays under 4 GB.
  if (offset_ + bytes.size() > kMax32) Fail(path_, "the workbook is too large for the file");
  out_.append(bytes);
  offset_ += bytes.size();
  if (out_.size() >= kFileBuffer) Flush();
}

void ZipWriter::Flush() {
  try {
    if (!file_) file_.emplace(path_);
    file_->Write(out_);
  } catch (const FileWriteError& failure) {
    throw Error(errc::kApplicationDefined, failure.Description());
  }
  out_.clear();
}

// The fields local header and directory record share, flags to name length.
void ZipWriter::PutEntryFields(std::string& out, const Entry& entry) {
  Put16(out, entry.flags);
  Put16(out, entry.method);
  Put16(out, kDosTime);
  Put16(out, kDosDate);
  Put32(out, entry.crc);
  Put32(out, static_cast<uint32_t>(entry.packedSize));
  Put32(out, static_cast<uint32_t>(entry.size));
  Put16(out, static_cast<uint16_t>(entry.name.size()));
}

void ZipWriter::LocalHeader(const Entry& entry) {
  std::string header;
  Put32(header, kLocalHeader);
  Put16(header, kVersion);
  PutEntryFields(header, entry);
  Put16(header, 0);  // extra field
  header += entry.name;
  Emit(header);
}

void ZipWriter::Record(Entry entry) {
  // A part added again replaces the earlier one: the directory names the last only.
  auto [last, fresh] = lastByName_.try_emplace(entry.name, entries_.size());
  if (!fresh) {
    entries_[last->second].replaced = true;
    last->second = entries_.size();
  }
  entries_.push_back(std::move(entry));
}

void ZipWriter::Add(const std::string& name, std::string_view data) {
  CheckOpen("a part added");
  if (data.size() > kMax32 || name.size() > 0xFFFF)
    Fail(path_, "the part " + name + " is too large for the file");
  Entry entry;
  entry.name = name;
  entry.flags = kUtf8Names;
  entry.offset = offset_;
  entry.size = data.size();
  // All of it is at hand, so the packed bytes are gathered and the header says their size.
  std::string packed;
  if (data.size() <= kChunkBytes) {
    // One chunk: packed here, without the chunking's copies and bookkeeping.
    PackedChunk one = DeflateChunk(data, {}, true, options_.level);
    packed = std::move(one.data);
    entry.crc = one.crc;
  } else {
    ChunkedDeflate deflate(Pool(), options_.level, [&](const PackedChunk& c) { packed += c.data; });
    for (size_t at = 0; at < data.size(); at += kChunkBytes) {
      std::string chunk(data.substr(at, kChunkBytes));
      deflate.Push(chunk);
    }
    deflate.Finish();
    entry.crc = deflate.Crc();
  }
  entry.method = packed.size() < data.size() ? 8 : 0;
  entry.packedSize = entry.method == 8 ? packed.size() : data.size();
  LocalHeader(entry);
  Emit(entry.method == 8 ? std::string_view(packed) : data);
  Record(std::move(entry));
}

void ZipWriter::BeginPart(const std::string& name) {
  CheckOpen("a part begun");
  if (name.size() > 0xFFFF) Fail(path_, "the part name " + name + " is too long");
  Entry entry;
  entry.name = name;
  entry.flags = kUtf8Names | kSizesAfterData;
  entry.method = 8;
  entry.offset = offset_;
  LocalHeader(entry);
  streamed_ = std::move(entry);
  stream_ = std::make_unique<ChunkedDeflate>(Pool(), options_.level,
                                             [this](const PackedChunk& c) { Emit(c.data); });
}

void ZipWriter::Take(std::string& buffer) {
  if (!streamed_) Fail(path_, "part bytes given with no part begun");
  stream_->Push(buffer);
  if (stream_->Size() > kMax32) Fail(path_, "the part " + streamed_->name + " is too large");
}

void ZipWriter::EndPart() {
  if (!streamed_) Fail(path_, "a part ended with none begun");
  stream_->Finish();
  Entry entry = std::move(*streamed_);
  streamed_.reset();
  entry.crc = stream_->Crc();
  entry.size = stream_->Size();
  entry.packedSize = stream_->PackedSize();
  stream_.reset();
  if (entry.size > kMax32) Fail(path_, "the part " + entry.name + " is too large for the file");
  std::string descriptor;
  Put32(descriptor, kDataDescriptor);
  Put32(descriptor, entry.crc);
  Put32(descriptor, static_cast<uint32_t>(entry.packedSize));
  Put32(descriptor, static_cast<uint32_t>(entry.size));
  Emit(descriptor);
  Record(std::move(entry));
}

void ZipWriter::Close() {
  CheckOpen("the file closed");
  std::string directory;
  size_t count = 0;
  for (const Entry& e : entries_) {
    if (e.replaced) continue;
    if (++count > 0xFFFF) Fail(path_, "too many parts for the file");
    Put32(directory, kCentralHeader);
    Put16(directory, kVersion);
    Put16(directory, kVersion);
    PutEntryFields(directory, e);
    Put16(directory, 0);  // extra field
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, static_cast<uint32_t>(e.offset));
    directory += e.name;
  }
  const auto directoryOffset = static_cast<uint32_t>(offset_);
  const auto directorySize = static_cast<uint32_t>(directory.size());
  Put32(directory, kEndOfDirectory);
  Put16(directory, 0);
  Put16(directory, 0);
  Put16(directory, static_cast<uint16_t>(count));
  Put16(directory, static_cast<uint16_t>(count));
  Put32(directory, directorySize);
  Put32(directory, directoryOffset);
  Put16(directory, 0);
  Emit(directory);
  Flush();
  // Nothing reaches the path before the whole file is there: a killed run leaves the old one.
  try {
    file_->Commit();
  } catch (const FileWriteError& failure) {
    throw Error(errc::kApplicationDefined, failure.Description());
  }
  file_.reset();
  closed_ = true;
  pool_.reset();
  entries_.clear();
  lastByName_.clear();
}

}  // namespace tally::sheet::xlsx
