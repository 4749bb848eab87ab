// Timing tool for the calculation engine (bench/calc/run.sh):
//   tally_calc_bench report TEMPLATE OUT N   a monthly report of N employees (36 rows each:
//                                            31 days with =H-8 differences, the totals row
//                                            of SUMs, a footer of AVERAGE, IF, COUNTIF, MAX,
//                                            ROUND over a defined name, TEXT and another
//                                            sheet) in TEMPLATE's format: the save without
//                                            calculation, the calculation, the save with it
//   tally_calc_bench recalc FILE             reads FILE and calculates every formula
// Prints one JSON line per phase: phase, formulas, seconds, peak RSS of the process.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/formula/calculator.h"
#include "spreadsheet/model.h"
#include "spreadsheet/xls/xls_codec.h"

namespace {

using namespace tally::sheet;
using Clock = std::chrono::steady_clock;

double PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void Print(const char* phase, size_t formulas, double seconds) {
  std::printf("{\"phase\":\"%s\",\"formulas\":%zu,\"seconds\":%.3f,\"maxrss_mb\":%.1f}\n", phase,
              formulas, seconds, PeakMb());
}

void Number(SheetData& s, int32_t row, int32_t col, double v) {
  Cell& c = s.CellAt(row, col);
  c.kind = CellKind::Number;
  c.number = v;
}

void Text(SheetData& s, int32_t row, int32_t col, std::string v) {
  Cell& c = s.CellAt(row, col);
  c.kind = CellKind::Text;
  c.text = std::move(v);
}

size_t formulas = 0;
void Formula(SheetData& s, int32_t row, int32_t col, std::string text) {
  Cell& c = s.CellAt(row, col);
  c.kind = CellKind::Formula;
  c.formula = tally::sheet::MakeFormula(std::move(text));
  ++formulas;
}

std::string R(const char* col, int32_t row) {
  return std::string(col) + std::to_string(row);
}

// One employee's block from `top`: rows top..top+2 headers, 31 day rows, totals, footer.
void Block(SheetData& s, int32_t top, int32_t employee) {
  Text(s, top, 1, "考勤月報表");
  Text(s, top + 1, 1, "工號：");
  Text(s, top + 1, 2, "A" + std::to_string(100000 + employee));
  Text(s, top + 2, 1, "日期");
  const int32_t first = top + 3, last = top + 33, totals = top + 34, footer = top + 35;
  for (int32_t d = 0; d < 31; ++d) {
    int32_t r = first + d;
    Text(s, r, 1, std::to_string(d + 1) + "日");
    if ((d + employee) % 7 >= 5) {
      Text(s, r, 2, "週末");
      continue;
    }
    Text(s, r, 2, "08:0" + std::to_string(d % 10));
    Text(s, r, 3, "17:30");
    Number(s, r, 8, 8 + (d % 3) * 0.5 - ((d + employee) % 11 == 0 ? 1 : 0));
    Number(s, r, 9, (d % 4) * 0.5);
    Number(s, r, 10, (d + employee) % 9 == 0 ? 12 : 0);
    Number(s, r, 11, 1);
    Formula(s, r, 13, R("H", r) + "-8");
  }
  Text(s, totals, 2, "本月合計");
  for (const char* c : {"H", "I", "J", "K", "M"})
    Formula(
        s, totals, c[0] - 'A' + 1,
        "Sum($" + std::string(c) + std::to_string(first) + ":$" + c + std::to_string(last) + ")");
  Formula(s, footer, 3, "說明!$B$1*" + R("K", totals));
  Formula(s, footer, 5, "AVERAGE(" + R("H", first) + ":" + R("H", last) + ")");
  Formula(s, footer, 8, "IF(" + R("K", totals) + ">=20,\"足勤\",\"缺勤\")");
  Formula(s, footer, 9, "COUNTIF(" + R("M", first) + ":" + R("M", last) + ",\"<0\")");
  Formula(s, footer, 11, "MAX(" + R("H", first) + ":" + R("H", last) + ")");
  Formula(s, footer, 12, "ROUND(" + R("H", totals) + "/標準工時,1)");
  Formula(s, footer, 13, "TEXT(" + R("I", totals) + ",\"0.00\")&\"h\"");
}

int Report(const std::string& tpl, const std::string& out, int32_t n) {
  auto book = ReadWorkbookFile(tpl);
  ClonePtr<FormatExtras> extras = book->sheets[0]->extras;
  book->sheets.clear();
  auto report = std::make_unique<SheetData>();
  report->name = "考勤月報表";
  report->extras = extras;
  for (int32_t e = 0; e < n; ++e) Block(*report, 1 + e * 36, e);
  auto notes = std::make_unique<SheetData>();
  notes->name = "說明";
  notes->extras = extras;
  Number(*notes, 1, 2, 8);
  book->sheets.push_back(std::move(report));
  book->sheets.push_back(std::move(notes));
  book->names.push_back(DefinedName{"標準工時", -1, "說明!$B$1", false, ""});
  book->valuesChanged = true;
  std::vector<SheetData*> sheets;
  for (auto& s : book->sheets) sheets.push_back(s.get());
  auto t = Clock::now();
  WriteWorkbookFile(*book, SheetsOf(*book), out);
  Print("save without calculation", formulas, Since(t));
  t = Clock::now();
  formula::CalculateBook(*book, sheets);
  double calc = Since(t);
  Print("calculation", formulas, calc);
  t = Clock::now();
  WriteWorkbookFile(*book, SheetsOf(*book), out);
  Print("save with the results", formulas, Since(t));
  return 0;
}

int Recalc(const std::string& file) {
  auto book = ReadWorkbookFile(file);
  std::vector<SheetData*> sheets;
  for (auto& s : book->sheets) sheets.push_back(s.get());
  auto t = Clock::now();
  formula::Calculator calc(sheets, book->names, book->date1904);
  calc.Run();
  Print("recalculation", calc.Outcomes().size(), Since(t));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "report" && argc == 5) return Report(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "recalc" && argc == 3) return Recalc(argv[2]);
  } catch (const tally::Error& e) {
    std::fprintf(stderr, "%s\n", e.Report().c_str());
    return 1;
  }
  std::fprintf(stderr,
               "usage: tally_calc_bench report TEMPLATE OUT N | recalc FILE\n"
               "  (see bench/calc/run.sh)\n");
  return 2;
}
