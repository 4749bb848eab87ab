// tally_zip_floor REPORT.xlsx OUT.xlsx: the physical floor of saving a report. Every part of
// REPORT is inflated first (not timed); then the parts are deflated at the level the engine
// saves at and written as a zip, the whole of what any writer of those bytes must do: large
// parts in chunks on the engine's worker threads as the engine streams them, small ones at
// once. For comparison it also times the same parts packed one after the other by libdeflate
// at its level 6 on one thread. Prints one JSON line: parts, unpacked bytes, seconds, packed
// bytes, libdeflate seconds and packed bytes.

#include <libdeflate.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "automation/error.h"
#include "spreadsheet/xlsx/chunk_sink.h"
#include "spreadsheet/xlsx/zip_archive.h"
#include "spreadsheet/xlsx/zip_writer.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// libdeflate over whole parts on one thread, what the engine did before it streamed.
size_t LibdeflatePacked(const std::vector<tally::sheet::xlsx::ZipEntry>& entries) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(libdeflate_alloc_compressor(6));
  size_t packed = 0;
  std::string out;
  for (const auto& e : entries) {
    out.resize(libdeflate_deflate_compress_bound(c.get(), e.data.size()));
    libdeflate_crc32(0, e.data.data(), e.data.size());
    packed +=
        libdeflate_deflate_compress(c.get(), e.data.data(), e.data.size(), out.data(), out.size());
  }
  return packed;
}

}  // namespace

int main(int argc, char** argv) {
  using tally::sheet::xlsx::kChunkBytes;
  if (argc != 3) {
    std::fprintf(stderr, "usage: tally_zip_floor REPORT.xlsx OUT.xlsx\n");
    return 2;
  }
  try {
    const auto entries = tally::sheet::xlsx::ReadZip(argv[1]);
    size_t unpacked = 0;
    for (const auto& e : entries) unpacked += e.data.size();
    auto start = std::chrono::steady_clock::now();
    tally::sheet::xlsx::ZipWriter zip(argv[2]);
    std::string chunk;
    for (const auto& e : entries) {
      if (e.data.size() <= kChunkBytes) {
        zip.Add(e.name, e.data);
        continue;
      }
      zip.BeginPart(e.name);
      for (size_t at = 0; at < e.data.size(); at += kChunkBytes) {
        chunk.assign(e.data, at, kChunkBytes);
        zip.Take(chunk);
      }
      zip.EndPart();
    }
    zip.Close();
    const double seconds = Since(start);
    start = std::chrono::steady_clock::now();
    const size_t libdeflatePacked = LibdeflatePacked(entries);
    const double libdeflateSeconds = Since(start);
    std::printf(
        "{\"parts\":%zu,\"unpacked_bytes\":%zu,\"seconds\":%.3f,\"packed_bytes\":%ju,"
        "\"libdeflate_seconds\":%.3f,\"libdeflate_packed_bytes\":%zu}\n",
        entries.size(), unpacked, seconds,
        static_cast<uintmax_t>(std::filesystem::file_size(argv[2])), libdeflateSeconds,
        libdeflatePacked);
    return 0;
  } catch (const tally::Error& e) {
    std::fprintf(stderr, "%s\n", e.Description().c_str());
    return 1;
  }
}
