// Speed of the engine's own work: cell writes, row inserts under formulas, block copies,
// and reading and writing an .xlsx of a million cells.
//
//   build/bin/tally_sheet_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "spreadsheet/application.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/model.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"
#include "spreadsheet/xlsx/xlsx_extras.h"

namespace {

using namespace tally;
using namespace tally::sheet;
namespace fs = std::filesystem;

std::unique_ptr<BookData> EmptyBook() {
  auto book = std::make_unique<BookData>();
  auto sheet = std::make_unique<SheetData>();
  sheet->name = "Sheet1";
  book->sheets.push_back(std::move(sheet));
  return book;
}

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// Cells(r, c).Value = number, row by row over 20 columns.
void BM_CellWrites(benchmark::State& state) {
  Application app;
  const int32_t rows = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Workbook book(&app, "/tmp/bench.xlsx", EmptyBook());
    Worksheet& ws = book.Sheet(1);
    state.ResumeTiming();
    for (int32_t r = 1; r <= rows; ++r)
      for (int32_t c = 1; c <= 20; ++c) ws.Cells(r, c).SetValue(Variant(r * 0.5 + c));
    benchmark::DoNotOptimize(ws.Data().rows.size());
  }
  state.SetItemsProcessed(state.iterations() * rows * 20);
}
BENCHMARK(BM_CellWrites)->Arg(50000)->Unit(benchmark::kMillisecond);

// The monthly day expansion at scale: a header, three pattern rows whose cells hold
// formulas, a total row summing them and rows below; each step copies a pattern row and
// inserts it above the patterns, so the sheet above grows with formula rows.
void BM_InsertRowsUnderFormulas(benchmark::State& state) {
  Application app;
  const int32_t inserts = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Workbook book(&app, "/tmp/bench.xlsx", EmptyBook());
    Worksheet& ws = book.Sheet(1);
    for (int32_t r = 6; r <= 8; ++r)
      for (int32_t c = 2; c <= 13; ++c)
        ws.Cells(r, c).SetValue("=" + ColumnName(c + 1) + std::to_string(r) + "*2+$A$1");
    for (int32_t c = 2; c <= 13; ++c)
      ws.Cells(9, c).SetValue("=SUM(" + ColumnName(c) + "6:" + ColumnName(c) + "8)");
    for (int32_t r = 10; r <= 20; ++r) ws.Cells(r, 1).SetValue("below");
    ws.PageSetup().SetPrintArea("A1:M20");
    state.ResumeTiming();
    for (int32_t i = 1; i <= inserts; ++i) {
      int32_t source = 6 + i - 1 + (i % 3);
      ws.Rows(std::to_string(source) + ":" + std::to_string(source)).Copy();
      ws.Rows(6 + i - 1).Insert(Shift::Down);
      ws.Cells(6 + i - 1, 1).SetValue("day");
    }
    benchmark::DoNotOptimize(ws.Data().rows.size());
  }
  state.SetItemsProcessed(state.iterations() * inserts);
  // Seconds per insert: flat from 1k to 30k inserts when no insert rescans the sheet.
  state.counters["per_insert"] = benchmark::Counter(
      inserts, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InsertRowsUnderFormulas)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

// One employee block per paste: a 40-row, 12-column block with formulas and merges, copied
// from the template sheet and pasted 1,000 times down the report sheet.
void BM_CopyBlock(benchmark::State& state) {
  Application app;
  const int32_t blocks = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto data = EmptyBook();
    auto report = std::make_unique<SheetData>();
    report->name = "Report";
    data->sheets.push_back(std::move(report));
    Workbook book(&app, "/tmp/bench.xlsx", std::move(data));
    Worksheet& tpl = book.Sheet(1);
    Worksheet& out = book.Sheet(2);
    for (int32_t r = 1; r <= 40; ++r)
      for (int32_t c = 1; c <= 12; ++c) {
        if (r == 37)
          tpl.Cells(r, c).SetValue("=SUM(" + ColumnName(c) + "6:" + ColumnName(c) + "36)");
        else
          tpl.Cells(r, c).SetValue(r * 100.0 + c);
      }
    tpl.Data().merged.push_back(Area{1, 1, 1, 12});
    tpl.Data().merged.push_back(Area{2, 2, 2, 4});
    state.ResumeTiming();
    for (int32_t n = 0; n < blocks; ++n) {
      tpl.Range("A1:$L40").Copy();
      out.Paste(out.Range("A" + std::to_string(40 * n + 1)));
    }
    benchmark::DoNotOptimize(out.Data().rows.size());
  }
  state.SetItemsProcessed(state.iterations() * blocks);
}
BENCHMARK(BM_CopyBlock)->Arg(1000)->Unit(benchmark::kMillisecond);

// A million cells: 50,000 rows of 16 numbers, 2 texts and 2 formulas.
std::unique_ptr<BookData> MillionCells() {
  auto book = EmptyBook();
  SheetData& s = *book->sheets[0];
  for (int32_t r = 1; r <= 50000; ++r) {
    RowData& row = s.RowAt(r);
    row.cells.reserve(20);
    for (int32_t c = 1; c <= 20; ++c) {
      Cell& cell = row.cells.emplace_back();
      cell.column = c;
      if (c == 1 || c == 2) {
        cell.kind = CellKind::Text;
        cell.text = c == 1 ? "E" + std::to_string(r % 3000) : "Dept " + std::to_string(r % 40);
      } else if (c >= 19) {
        cell.kind = CellKind::Formula;
        cell.formula = MakeFormula("SUM(C" + std::to_string(r) + ":R" + std::to_string(r) + ")");
      } else {
        cell.kind = CellKind::Number;
        cell.number = r * 0.25 + c;
      }
    }
  }
  return book;
}

fs::path BenchFile(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp && *tmp ? tmp : "/tmp") / name;
}

void BM_XlsxWriteMillionCells(benchmark::State& state) {
  auto book = MillionCells();
  fs::path file = BenchFile("tally_bench_1m.xlsx");
  for (auto _ : state) WriteXlsx(*book, SheetsOf(*book), file);
  state.counters["MB_file"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
  state.counters["peak_RSS_MB"] = PeakRssMb();
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_XlsxWriteMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XlsxReadMillionCells(benchmark::State& state) {
  fs::path file = BenchFile("tally_bench_1m_read.xlsx");
  {
    auto book = MillionCells();
    WriteXlsx(*book, SheetsOf(*book), file);
  }
  for (auto _ : state) {
    auto book = ReadXlsx(file);
    benchmark::DoNotOptimize(book->sheets[0]->rows.size());
  }
  state.counters["peak_RSS_MB"] = PeakRssMb();
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_XlsxReadMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// `sheet copy` of a package of many small parts: open and save again. Cost per entry must
// stay flat as the count grows (the lookups of part names are hashed, not scanned).
void BM_CopyManyEntries(benchmark::State& state) {
  const auto entries = static_cast<int32_t>(state.range(0));
  const fs::path in = BenchFile("tally_bench_entries.xlsx");
  const fs::path out = BenchFile("tally_bench_entries_copy.xlsx");
  {
    auto book = EmptyBook();
    WriteXlsx(*book, SheetsOf(*book), in);
    auto base = ReadXlsx(in);
    auto* extras = dynamic_cast<xlsx::BookExtras*>(base->extras.get());
    for (int32_t i = 0; i < entries; ++i)
      extras->parts.push_back(
          xlsx::KeptPart{"xl/media/part" + std::to_string(i) + ".bin", "", std::to_string(i)});
    WriteXlsx(*base, SheetsOf(*base), in);
  }
  for (auto _ : state) {
    auto book = ReadXlsx(in);
    WriteXlsx(*book, SheetsOf(*book), out);
  }
  state.SetItemsProcessed(state.iterations() * entries);
  state.SetComplexityN(entries);
}
BENCHMARK(BM_CopyManyEntries)
    ->RangeMultiplier(2)
    ->Range(7500, 60000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
