// tally_zip_floor REPORT.xlsx OUT.xlsx: the physical floor of saving a report. Every part of
// REPORT is inflated first (not timed); then the parts are deflated with libdeflate at the
// level the engine saves at and written as a zip, the whole of what any writer of those
// bytes must do. Prints one JSON line: parts, unpacked bytes, seconds, packed bytes.

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "automation/error.h"
#include "spreadsheet/xlsx/zip_archive.h"
#include "spreadsheet/xlsx/zip_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tally_zip_floor REPORT.xlsx OUT.xlsx\n");
    return 2;
  }
  try {
    const auto entries = tally::sheet::xlsx::ReadZip(argv[1]);
    size_t unpacked = 0;
    for (const auto& e : entries) unpacked += e.data.size();
    const auto start = std::chrono::steady_clock::now();
    tally::sheet::xlsx::ZipWriter zip(argv[2]);
    for (const auto& e : entries) zip.Add(e.name, e.data);
    zip.Close();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"parts\":%zu,\"unpacked_bytes\":%zu,\"seconds\":%.3f,\"packed_bytes\":%ju}\n",
                entries.size(), unpacked, seconds,
                static_cast<uintmax_t>(std::filesystem::file_size(argv[2])));
    return 0;
  } catch (const tally::Error& e) {
    std::fprintf(stderr, "%s\n", e.Description().c_str());
    return 1;
  }
}
