// The same million cells written by libxlsxwriter and by the engine, side by side in one
// run, each in a child process of its own so time and peak memory are its alone.
//
//   build/bin/xlsx_side_by_side [ROWS] [FOLDER]     (ROWS of 20 cells; 50000 = 1M cells)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "spreadsheet/codec.h"
#include "spreadsheet/model.h"

namespace {

using namespace tally::sheet;
using Clock = std::chrono::steady_clock;

// Cell c of row r: columns 1-2 texts, 3-18 numbers, 19-20 row sums.
std::string Text(int r, int c) {
  // The remainders make texts repeat: 50000 rows hold just 3000 different codes and 40
  // departments. Row 3001 gives "E1" again.
  return c == 1 ? "E" + std::to_string(r % 3000) : "Dept " + std::to_string(r % 40);
}
double Number(int r, int c) {
  return r * 0.25 + c;
}
// Row 7 gives "SUM(C7:R7)", where C to R are the number columns 3 to 18. There is no leading "=":
// the engine's model takes the text as it is, and the libxlsxwriter side adds the sign itself.
std::string Sum(int r) {
  return "SUM(C" + std::to_string(r) + ":R" + std::to_string(r) + ")";
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// One loop serves both modes because it goes strictly row by row. In constant memory mode
// libxlsxwriter flushes a row once a later one is started, so cells could not be added to it
// afterwards. The return value becomes the exit status of the child process.
int WithXlsxWriter(int rows, const std::string& path, bool constantMemory) {
  auto t0 = Clock::now();
  lxw_workbook_options opt = {};
  opt.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &opt);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= 20; ++c) {
      // libxlsxwriter counts rows and columns from 0, while the cell helpers count from 1.
      if (c <= 2)
        worksheet_write_string(ws, r - 1, c - 1, Text(r, c).c_str(), nullptr);
      else if (c >= 19)
        worksheet_write_formula(ws, r - 1, c - 1, ("=" + Sum(r)).c_str(), nullptr);
      else
        worksheet_write_number(ws, r - 1, c - 1, Number(r, c), nullptr);
    }
  // Closing assembles and saves the file, so the time is taken only after it.
  if (workbook_close(wb) != LXW_NO_ERROR) return 1;
  std::printf("  cells %.3f s (whole run)\n", Seconds(t0));
  return 0;
}

int WithEngine(int rows, const std::string& path) {
  auto t0 = Clock::now();
  BookData book;
  auto sheet = std::make_unique<SheetData>();
  sheet->name = "Sheet1";
  for (int r = 1; r <= rows; ++r) {
    RowData& row = sheet->RowAt(r);
    row.cells.reserve(20);
    for (int c = 1; c <= 20; ++c) {
      Cell& cell = row.cells.emplace_back();
      cell.column = c;
      if (c <= 2) {
        cell.kind = CellKind::Text;
        cell.text = Text(r, c);
      } else if (c >= 19) {
        cell.kind = CellKind::Formula;
        cell.formula = MakeFormula(Sum(r));
      } else {
        cell.kind = CellKind::Number;
        cell.number = Number(r, c);
      }
    }
  }
  book.sheets.push_back(std::move(sheet));
  double fill = Seconds(t0);
  auto t1 = Clock::now();
  WriteXlsx(book, SheetsOf(book), path);
  std::printf("  model filled in %.3f s, saved in %.3f s\n", fill, Seconds(t1));
  return 0;
}

// What the parent measured for one child: wall time from before the fork until the child was
// reaped, peak resident memory, and whether it exited with 0.
struct Outcome {
  double seconds = 0, peakMb = 0;
  bool ok = false;
};

template <class Fn>
Outcome InChild(const char* title, Fn fn) {
  std::printf("%s\n", title);
  // Flushed before the fork so that the child does not inherit a buffered copy of the title.
  std::fflush(stdout);
  auto t0 = Clock::now();
  pid_t pid = fork();
  // The child ends here with the result of fn and never reaches the parent's code below.
  if (pid == 0) std::_Exit(fn());
  int status = 0;
  rusage usage{};
  // Waits for this child and fetches its own usage, so an earlier, larger child cannot affect the
  // peak. Linux reports kilobytes: 204800 becomes 200.0 MB.
  wait4(pid, &status, 0, &usage);
  Outcome o;
  o.seconds = Seconds(t0);
  o.peakMb = usage.ru_maxrss / 1024.0;
  // A child killed by a signal has no exit status, so WIFEXITED is checked first and such a run
  // counts as failed.
  o.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::printf("  process %.3f s, peak RSS %.1f MB%s\n", o.seconds, o.peakMb, o.ok ? "" : " FAILED");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
  std::string folder = argc > 2 ? argv[2] : "/tmp";
  std::string a = folder + "/side_xlsxwriter.xlsx", b = folder + "/side_xlsxwriter_mem.xlsx",
              c = folder + "/side_engine.xlsx";
  std::printf("%d rows x 20 cells = %d cells\n", rows, rows * 20);
  // Each InChild call returns only when its child has ended, so the three runs never compete with
  // each other.
  Outcome lowMem =
      InChild("libxlsxwriter, constant memory", [&] { return WithXlsxWriter(rows, a, true); });
  Outcome inMem =
      InChild("libxlsxwriter, in memory", [&] { return WithXlsxWriter(rows, b, false); });
  Outcome engine = InChild("engine", [&] { return WithEngine(rows, c); });
  auto size = [](const std::string& p) { return std::filesystem::file_size(p) / 1024.0 / 1024.0; };
  std::printf("\nfiles: %.1f MB, %.1f MB, %.1f MB\n", size(a), size(b), size(c));
  // Above 1 the engine took longer: 3 s against 2 s prints 1.50.
  std::printf("engine / libxlsxwriter (constant memory): %.2f\n", engine.seconds / lowMem.seconds);
  std::printf("engine / libxlsxwriter (in memory):       %.2f\n", engine.seconds / inMem.seconds);
  return lowMem.ok && inMem.ok && engine.ok ? 0 : 1;
}
