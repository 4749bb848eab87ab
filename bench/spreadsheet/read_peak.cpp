// Peak memory of reading a workbook into the model and nothing else: the figure the
// reader's streaming is judged by (`tallyhost sheet dump` adds its calculation and JSON).
//
//   build/bin/tally_read_peak FILE
// prints one JSON line: cells, rows, seconds, peak_rss_mb.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/model.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::cout << "Usage: tally_read_peak FILE\n"
                 "Reads FILE (.xlsx or .xls) into the model and prints the cells and rows read,\n"
                 "the seconds taken and the process's peak memory as one JSON line.\n";
    return argc == 2 ? 0 : 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    auto book = tally::sheet::ReadWorkbookFile(argv[1]);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t cells = 0, rows = 0;
    for (const auto& sheet : book->sheets) {
      rows += sheet->rows.size();
      for (const auto& row : sheet->rows) cells += row.cells.size();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("{\"cells\":%zu,\"rows\":%zu,\"seconds\":%.3f,\"peak_rss_mb\":%.1f}\n", cells, rows,
                seconds, usage.ru_maxrss / 1024.0);
    return 0;
  } catch (const tally::Error& e) {
    std::cerr << "tally_read_peak: " << e.Description() << "\n";
    return 1;
  }
}
