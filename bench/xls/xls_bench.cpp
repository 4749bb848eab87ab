// Timing tool for the .xls codec (bench/xls/run.sh):
//   tally_xls_bench write TEMPLATE.xls OUT.xls ROWS   fills ROWS rows of 12 cells, writes
//   tally_xls_bench read FILE.xls                     reads
//   tally_xls_bench copy FILE.xls OUT.xls             reads and writes back
//   tally_xls_bench blocks TEMPLATE.xls OUT.xls N     pastes what the first sheet keeps in
//                                                     A1:M8 (notes, links, rules, pictures)
//                                                     N times, 36 rows apart, and writes
// Prints one JSON line: phase, rows, cells, seconds (codec only), peak RSS of the process.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/model.h"
#include "spreadsheet/xls/xls_codec.h"

// Every allocation of the process is counted, so the write phase shows what it costs per cell.
std::atomic<size_t> allocations{0};

// Replaces the allocator for the whole program, so library code that uses new is counted too, as
// is new[], whose default form calls this one. Direct malloc calls are not. Relaxed order is
// enough because only the total matters. A request for 0 bytes asks for 1, since malloc(0) may
// return null, which would look like running out of memory.
void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so it has to go back through free.
void operator delete(void* p) noexcept {
  std::free(p);
}
// The compiler may choose this sized form instead, so it has to match as well; free needs no size.
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

using namespace tally::sheet;
using Clock = std::chrono::steady_clock;

// The peak since the process started, in megabytes from the kilobytes Linux reports. In write mode
// it therefore includes reading and filling the template.
double PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// Counts the stored cells, including those whose kind is Empty.
size_t CountCells(const BookData& book) {
  size_t n = 0;
  for (const auto& s : book.sheets)
    for (const RowData& r : s->rows) n += r.cells.size();
  return n;
}

// One attendance-like row: number, code, name, times, hours, a formula, a remark.
void Fill(SheetData& sheet, int32_t rows) {
  auto formula = [](std::string text) { return MakeFormula(std::move(text)); };
  for (int32_t r = 1; r <= rows; ++r) {
    int32_t row = r + 3;
    auto text = [&](int32_t c, std::string v) {
      Cell& cell = sheet.CellAt(row, c);
      cell.kind = CellKind::Text;
      cell.text = std::move(v);
      cell.style = 15;
    };
    auto number = [&](int32_t c, double v) {
      Cell& cell = sheet.CellAt(row, c);
      cell.kind = CellKind::Number;
      cell.number = v;
      cell.style = 15;
    };
    number(1, r);
    text(2, "E" + std::to_string(100000 + r % 5000));
    text(3, r % 2 ? "王小明" : "李四");
    text(4, "生產部");
    number(5, 8 + (r % 7) / 100.0);
    number(6, 17.5);
    number(7, 8.5 + (r % 3) * 0.25);
    number(8, r % 5 == 0 ? 2 : 0);
    number(9, 1234.5 + r);
    Cell& f = sheet.CellAt(row, 10);
    f.kind = CellKind::Formula;
    f.result = CellKind::Number;
    f.formula = formula("G" + std::to_string(row) + "+H" + std::to_string(row));
    f.number = 8.5;
    Cell& g = sheet.CellAt(row, 11);
    g.kind = CellKind::Formula;
    g.result = CellKind::Number;
    g.formula = formula("ROUND(I" + std::to_string(row) + "/30,2)");
    g.number = 41.15;
    text(12, r % 10 == 0 ? "週六" : "");
    if (r % 10 != 0) sheet.FindCell(row, 12)->kind = CellKind::Empty;
  }
}

// Prints the line shared by write, read and copy. The caller works out time and allocations before
// the call, so the counting here is not part of them. 6000 allocations for 120000 cells print
// 0.050, and a book without cells prints 0.
int Report(const char* phase, const BookData& book, double seconds, size_t allocated) {
  size_t rows = 0;
  for (const auto& s : book.sheets) rows += s->rows.size();
  const size_t cells = CountCells(book);
  std::printf(
      "{\"phase\":\"%s\",\"rows\":%zu,\"cells\":%zu,\"seconds\":%.3f,\"maxrss_mb\":%.1f,"
      "\"allocations\":%zu,\"allocations_per_cell\":%.3f}\n",
      phase, rows, cells, seconds, PeakMb(), allocated, cells ? double(allocated) / cells : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 5) {
      auto book = ReadXls(argv[2]);
      Fill(*book->sheets[0], std::stoi(argv[4]));
      // Taken after the template is read and filled, so that only WriteXls is counted and timed.
      const size_t before = allocations.load();
      auto t0 = Clock::now();
      WriteXls(*book, SheetsOf(*book), argv[3]);
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      return Report("write", *book, seconds, allocations.load() - before);
    }
    if (mode == "read" && argc == 3) {
      const size_t before = allocations.load();
      auto t0 = Clock::now();
      auto book = ReadXls(argv[2]);
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      return Report("read", *book, seconds, allocations.load() - before);
    }
    // One clock and one counter span both calls, so the figures are for reading and writing
    // together.
    if (mode == "copy" && argc == 4) {
      const size_t before = allocations.load();
      auto t0 = Clock::now();
      auto book = ReadXls(argv[2]);
      WriteXls(*book, SheetsOf(*book), argv[3]);
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      return Report("copy", *book, seconds, allocations.load() - before);
    }
    if (mode == "blocks" && argc == 5) {
      auto book = ReadXls(argv[2]);
      SheetData& sheet = *book->sheets[0];
      const int32_t n = std::stoi(argv[4]);
      // The order is top, left, bottom, right: rows 1 to 8, columns 1 to 13.
      const Area block{1, 1, 8, 13};
      auto t0 = Clock::now();
      // Captured once and pasted n times. The loop only borrows the pointer, so captured must
      // outlive it.
      auto captured = sheet.extras->CaptureArea(block);
      for (int32_t k = 1; k <= n; ++k) {
        // The original stays in rows 1 to 8. The first copy starts at row 37 and the second at row
        // 73, each 8 rows high, so copies never overlap.
        const int32_t top = 36 * k + 1;
        sheet.extras->PasteArea(captured.get(), block, Area{top, 1, top + 7, 13});
      }
      double paste = std::chrono::duration<double>(Clock::now() - t0).count();
      auto t1 = Clock::now();
      WriteXls(*book, SheetsOf(*book), argv[3]);
      double write = std::chrono::duration<double>(Clock::now() - t1).count();
      std::printf(
          "{\"phase\":\"blocks\",\"blocks\":%d,\"paste_seconds\":%.3f,"
          "\"write_seconds\":%.3f,\"maxrss_mb\":%.1f}\n",
          n, paste, write, PeakMb());
      return 0;
    }
  } catch (const tally::Error& e) {
    // Errors raised as tally::Error end with 2, which keeps them apart from the 1 for wrong usage.
    std::fprintf(stderr, "%s\n", e.Description().c_str());
    return 2;
  }
  // Reached when the mode is unknown or its argument count does not fit.
  std::fprintf(stderr,
               "usage: tally_xls_bench write TEMPLATE.xls OUT.xls ROWS | read FILE.xls | "
               "copy FILE.xls OUT.xls | blocks TEMPLATE.xls OUT.xls N\n");
  return 1;
}
