#pragma once
// Writes the zip container of an .xlsx as it goes: parts in the order added, with fixed times
// so that the same workbook gives the same bytes. Large parts are deflated in chunks on
// worker threads while the caller produces the next ones (deflate_chunks.h), and a part can
// be streamed (BeginPart, Take, EndPart) so that it is never held whole; memory stays a few
// chunks whatever the workbook's size.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "automation/atomic_file.h"
#include "spreadsheet/xlsx/chunk_sink.h"
#include "spreadsheet/xlsx/deflate_chunks.h"

namespace tally::sheet::xlsx {

// zlib's level; parts come out within about 1% of what libdeflate packed them to at its 6
// (bench/README.md).
inline constexpr int kDeflateLevel = 6;

struct ZipOptions {
  int level = kDeflateLevel;
  unsigned workers = 0;  // threads packing chunks; 0: one per usable processor, up to 8
};

class ZipWriter : public ChunkSink {
 public:
  // Nothing reaches path before Close, which replaces it in one step (AtomicFile); until
  // then the bytes go to a temporary beside it, removed when the writer goes unclosed.
  explicit ZipWriter(std::filesystem::path path, ZipOptions options = {});
  ~ZipWriter() override;
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // A part whose bytes are all at hand: stored when deflate cannot make it smaller.
  void Add(const std::string& name, std::string_view data);
  // A streamed part: its bytes come through Take (ChunkSink) until EndPart; it is always
  // deflated, with its sizes and CRC in a data descriptor after the data.
  void BeginPart(const std::string& name);
  void Take(std::string& buffer) override;
  void EndPart();
  // Writes the directory and replaces the file; Error 1004 naming it when it cannot be
  // written. The writer takes nothing more afterwards.
  void Close();

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t packedSize = 0;
    uint16_t method = 0;  // 8 deflate, 0 stored (when deflate would not make it smaller)
    uint16_t flags = 0;
    uint64_t offset = 0;
    bool replaced = false;
  };

  DeflatePool* Pool();
  void Emit(std::string_view bytes);
  void Flush();
  static void PutEntryFields(std::string& out, const Entry& entry);
  void LocalHeader(const Entry& entry);
  void Record(Entry entry);
  void CheckOpen(const char* what) const;

  std::filesystem::path path_;
  ZipOptions options_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> lastByName_;  // the entry the directory names
  std::optional<AtomicFile> file_;
  std::string out_;      // bytes not yet written to the file
  uint64_t offset_ = 0;  // bytes of the file so far, out_ included
  std::optional<Entry> streamed_;
  std::unique_ptr<ChunkedDeflate> stream_;
  bool closed_ = false;
  // Last, so that its threads are joined before anything they might touch goes.
  std::unique_ptr<DeflatePool> pool_;
};

}  // namespace tally::sheet::xlsx
