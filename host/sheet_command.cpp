// tallyhost sheet: looks into workbooks for template authors and engineers.
//   sheet dump FILE      the workbook as JSON
//   sheet copy IN OUT    opens a workbook and saves it unchanged under another name
//   sheet calc FILE      recalculates a workbook and lists the formulas whose stored result
//                        differs from the calculated one

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "automation/error.h"
#include "host/cli_text.h"
#include "host/command.h"
#include "spreadsheet/application.h"
#include "spreadsheet/cell_value.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/formula/calculator.h"
#include "spreadsheet/formula/value.h"
#include "spreadsheet/model.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

namespace tally::host {
namespace {

using namespace tally::sheet;

constexpr const char* kHelp =
    "Usage: tallyhost sheet dump FILE\n"
    "       tallyhost sheet copy IN OUT\n"
    "       tallyhost sheet calc FILE\n\n"
    "dump  prints the workbook FILE (.xlsx or .xls) as JSON: sheets in order with their\n"
    "      names and which is active; per sheet the used cells (address, value, formula,\n"
    "      style index), merged areas, row heights and column widths that differ from the\n"
    "      default, page setup, print area, print titles and page breaks.\n"
    "      A formula the engine cannot calculate shows why: \"noResult\", or\n"
    "      \"uncalculated\" when it keeps the result stored in the file.\n"
    "copy  opens IN and saves it unchanged as OUT, in the same format.\n"
    "calc  recalculates FILE and lists, one a line, every formula whose stored result\n"
    "      differs from the calculated one: address, formula, stored, calculated (tab-\n"
    "      separated); then the counts of formulas, calculated, agreeing. Formulas of\n"
    "      volatile functions (TODAY, NOW, RAND...) are marked and do not count as\n"
    "      differences; formulas the engine cannot calculate are listed with the reason.\n"
    "      Exit code 1 when a result differs.\n\n"
    "All end with exit code 1 and a message naming the file when it cannot be read.\n";

void Json(std::ostream& out, std::string_view s) {
  out << '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out << "\\\"";
        break;
      case '\\':
        out << "\\\\";
        break;
      case '\n':
        out << "\\n";
        break;
      case '\r':
        out << "\\r";
        break;
      case '\t':
        out << "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out << buf;
        } else {
          out << static_cast<char>(c);
        }
    }
  }
  out << '"';
}

void Number(std::ostream& out, double v) {
  if (!std::isfinite(v)) {
    out << "null";
    return;
  }
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.write(buf, r.ptr - buf);
}

void CellValueJson(std::ostream& out, const Cell& cell) {
  CellKind kind = cell.kind == CellKind::Formula ? cell.result : cell.kind;
  switch (kind) {
    case CellKind::Number:
      Number(out, cell.number);
      break;
    case CellKind::Text:
      Json(out, cell.text);
      break;
    case CellKind::Bool:
      out << (cell.number != 0 ? "true" : "false");
      break;
    case CellKind::Error:
      out << "{\"error\": ";
      Json(out, cell.text);
      out << "}";
      break;
    default:
      out << "null";
  }
}

// Why each formula without a result has none, by sheet, row and column.
using NoResults = std::map<std::tuple<int32_t, int32_t, int32_t>, std::string>;

void DumpSheet(std::ostream& out, Worksheet& ws, bool active, int32_t index,
               const NoResults& noResults) {
  const SheetData& s = ws.Data();
  out << "    {\"index\": " << index << ", \"name\": ";
  Json(out, s.name);
  out << ", \"active\": " << (active ? "true" : "false") << ", \"visibility\": \""
      << (s.visibility == Visibility::Visible  ? "visible"
          : s.visibility == Visibility::Hidden ? "hidden"
                                               : "veryHidden")
      << "\",\n     \"cells\": [";
  bool first = true;
  std::vector<Cell> withBlanks;
  for (const RowData& row : s.rows)
    for (const Cell& cell : CellsOf(row, withBlanks)) {
      if (cell.kind == CellKind::Empty && cell.style == 0) continue;
      out << (first ? "\n" : ",\n") << "       {\"address\": \"" << ColumnName(cell.column)
          << row.index << "\", \"value\": ";
      CellValueJson(out, cell);
      if (cell.kind == CellKind::Formula && cell.formula) {
        out << ", \"formula\": ";
        Json(out, "=" + cell.formula->text);
        auto why = noResults.find({index - 1, row.index, cell.column});
        if (why != noResults.end()) {
          // No result at all, or one kept from the file that the engine cannot check.
          out << (cell.result == CellKind::Empty ? ", \"noResult\": " : ", \"uncalculated\": ");
          Json(out, why->second);
        }
      }
      out << ", \"style\": " << cell.style << "}";
      first = false;
    }
  out << (first ? "]" : "\n     ]") << ",\n     \"merged\": [";
  for (size_t i = 0; i < s.merged.size(); ++i) {
    const Area& a = s.merged[i];
    out << (i ? ", " : "") << "\"" << ColumnName(a.firstColumn) << a.firstRow << ":"
        << ColumnName(a.lastColumn) << a.lastRow << "\"";
  }
  out << "],\n     \"defaultRowHeight\": ";
  Number(out, s.defaultRowHeight);
  out << ", \"defaultColumnWidth\": ";
  Number(out, s.defaultColumnWidth);
  out << ",\n     \"rowHeights\": {";
  first = true;
  for (const RowData& row : s.rows) {
    if (!(row.height > 0 && row.height != s.defaultRowHeight) && !row.hidden) continue;
    out << (first ? "" : ", ") << "\"" << row.index << "\": ";
    Number(out, row.hidden ? 0 : row.height);
    first = false;
  }
  out << "},\n     \"columnWidths\": {";
  first = true;
  for (const ColumnRange& c : s.columns) {
    double w = c.hidden ? 0 : (c.width > 0 ? c.width : s.defaultColumnWidth);
    if (w == s.defaultColumnWidth) continue;
    out << (first ? "" : ", ") << "\"" << ColumnName(c.first)
        << (c.last != c.first ? ":" + ColumnName(c.last) : "") << "\": ";
    Number(out, w);
    first = false;
  }
  const PageSetup& p = s.pageSetup;
  out << "},\n     \"pageSetup\": {\"paperSize\": " << p.PaperSize() << ", \"orientation\": \""
      << (p.Orientation() == kLandscape ? "landscape" : "portrait")
      << "\", \"printQuality\": " << p.PrintQuality() << ", \"scale\": " << p.scale
      << ", \"fitToWidth\": ";
  if (p.fitToWidth)
    out << *p.fitToWidth;
  else
    out << "null";
  out << ", \"fitToHeight\": ";
  if (p.fitToHeight)
    out << *p.fitToHeight;
  else
    out << "null";
  out << ", \"margins\": {\"left\": ";
  Number(out, p.margins.left);
  out << ", \"right\": ";
  Number(out, p.margins.right);
  out << ", \"top\": ";
  Number(out, p.margins.top);
  out << ", \"bottom\": ";
  Number(out, p.margins.bottom);
  out << ", \"header\": ";
  Number(out, p.margins.header);
  out << ", \"footer\": ";
  Number(out, p.margins.footer);
  out << "}, \"header\": ";
  Json(out, p.header);
  out << ", \"footer\": ";
  Json(out, p.footer);
  out << "},\n     \"printArea\": ";
  Json(out, p.PrintArea());
  out << ", \"printTitleRows\": ";
  Json(out, p.PrintTitleRows());
  out << ", \"printTitleColumns\": ";
  Json(out, s.printTitleColumns);
  out << ",\n     \"hPageBreaks\": [";
  for (size_t i = 0; i < s.rowBreaks.size(); ++i) out << (i ? ", " : "") << s.rowBreaks[i];
  out << "], \"vPageBreaks\": [";
  for (size_t i = 0; i < s.columnBreaks.size(); ++i) out << (i ? ", " : "") << s.columnBreaks[i];
  out << "], \"frozenRows\": " << s.view.frozenRows
      << ", \"frozenColumns\": " << s.view.frozenColumns << "}";
}

void ShowWarnings(const char* command, const Workbook& book) {
  for (const std::string& warning : book.Data().warnings)
    std::cerr << "tallyhost sheet " << command << ": warning: " << warning << "\n";
}

int Dump(const std::string& file) {
  Application app;
  Workbook& book = app.Open(file);
  ShowWarnings("dump", book);
  // Calculated before the first byte goes out, so a failure leaves no half document.
  NoResults noResults;
  {
    std::vector<SheetData*> sheets;
    for (int32_t i = 1; i <= book.SheetCount(); ++i) sheets.push_back(&book.Sheet(i).Data());
    formula::Calculator calc(sheets, book.Data().names, book.Data().date1904);
    calc.Run();
    for (const formula::Outcome& o : calc.Outcomes())
      if (o.kind == CellKind::Empty) noResults[{o.sheet, o.row, o.column}] = o.why;
  }
  // Straight to standard output as the model is walked: the document is never held whole. A
  // failed write ends the walk; the launcher reports it with its reason.
  std::ostream& out = std::cout;
  out << "{\n  \"file\": ";
  Json(out, file);
  out << ",\n  \"format\": \"" << (book.Format() == FileFormat::Xls ? "xls" : "xlsx")
      << "\",\n  \"activeSheet\": ";
  Json(out, book.ActiveSheet().Name());
  out << ",\n  \"date1904\": " << (book.Data().date1904 ? "true" : "false");
  out << ",\n  \"names\": [";
  const auto& names = book.Data().names;
  for (size_t i = 0; i < names.size(); ++i) {
    out << (i ? ", " : "") << "{\"name\": ";
    Json(out, names[i].name);
    out << ", \"sheet\": " << names[i].localSheet << ", \"formula\": ";
    Json(out, "=" + names[i].formula);
    out << "}";
  }
  out << "],\n  \"sheets\": [\n";
  Worksheet* active = &book.ActiveSheet();
  for (int32_t i = 1; i <= book.SheetCount() && out; ++i) {
    Worksheet& ws = book.Sheet(i);
    DumpSheet(out, ws, &ws == active, i, noResults);
    out << (i < book.SheetCount() ? ",\n" : "\n");
  }
  out << "  ]\n}\n";
  if (!out) NoteOutputError(errno);
  return 0;
}

int Copy(const std::string& in, const std::string& out) {
  Application app;
  Workbook& book = app.Open(in);
  ShowWarnings("copy", book);
  book.SaveAs(out);
  return 0;
}

struct Shown {
  CellKind kind = CellKind::Empty;
  double number = 0;
  std::string text;
};

std::string ShownText(const Shown& v) {
  switch (v.kind) {
    case CellKind::Number: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", v.number);
      return buf;
    }
    case CellKind::Bool:
      return v.number != 0 ? "TRUE" : "FALSE";
    case CellKind::Text:
      return "\"" + v.text + "\"";
    case CellKind::Error:
      return v.text;
    default:
      return "(none)";
  }
}

// Results agree to the 15 significant digits a spreadsheet keeps.
bool Agree(const Shown& a, const Shown& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == CellKind::Number || a.kind == CellKind::Bool) {
    if (formula::Round15(a.number) == formula::Round15(b.number)) return true;
    return std::fabs(a.number - b.number) <=
           1e-12 * std::max(std::fabs(a.number), std::fabs(b.number));
  }
  return a.text == b.text;
}

int Calc(const std::string& file) {
  auto book = ReadWorkbookFile(file);
  std::vector<SheetData*> sheets;
  for (auto& s : book->sheets) sheets.push_back(s.get());
  formula::Calculator calc(sheets, book->names, book->date1904);
  calc.Run();
  size_t formulas = 0, calculated = 0, agree = 0, differ = 0, volatileDiffer = 0, noStored = 0;
  std::ostringstream out;
  for (const formula::Outcome& o : calc.Outcomes()) {
    ++formulas;
    const SheetData& sheet = *sheets[size_t(o.sheet)];
    const Cell* cell = sheet.FindCell(o.row, o.column);
    std::string where = sheet.name + "!" + ColumnName(o.column) + std::to_string(o.row);
    std::string text = "=" + cell->formula->text;
    Shown stored{cell->result, cell->number, cell->text.str()};
    if (o.kind == CellKind::Empty) {
      out << where << "\t" << text << "\t" << ShownText(stored) << "\t(none: " << o.why << ")\n";
      continue;
    }
    ++calculated;
    Shown mine{o.kind, o.number, o.text};
    if (stored.kind == CellKind::Empty) {
      ++noStored;
      continue;
    }
    if (Agree(stored, mine)) {
      ++agree;
      continue;
    }
    if (o.isVolatile)
      ++volatileDiffer;
    else
      ++differ;
    out << where << "\t" << text << "\t" << ShownText(stored) << "\t" << ShownText(mine)
        << (o.isVolatile ? "\t(volatile)" : "") << "\n";
  }
  std::cout << out.str() << "formulas " << formulas << ", calculated " << calculated
            << ", stored results " << (calculated - noStored) << ", agreeing " << agree
            << ", differing " << differ << " (and " << volatileDiffer << " volatile)\n";
  return differ ? 1 : 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageFailure("sheet", "missing subcommand (dump, copy or calc)");
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kHelp;
    return 0;
  }
  // "sheet dump --help" asks for help, not for a file named "--help".
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kHelp;
      return 0;
    }
  }
  if (args[0] != "dump" && args[0] != "copy" && args[0] != "calc") {
    return UsageFailure("sheet", "unknown subcommand '" + args[0] + "' (dump, copy or calc)");
  }
  const size_t expected = args[0] == "copy" ? 3 : 2;
  if (args.size() != expected) {
    return UsageFailure("sheet", args[0] == "copy" ? "copy expects a FILE and a COPY"
                                                   : args[0] + " expects one FILE");
  }
  try {
    if (args[0] == "calc") return Calc(args[1]);
    return args[0] == "dump" ? Dump(args[1]) : Copy(args[1], args[2]);
  } catch (const Error& e) {
    std::cerr << "tallyhost sheet " << args[0] << ": " << ErrorText(e) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tallyhost sheet " << args[0] << ": " << e.what() << "\n";
    return 1;
  }
}

[[maybe_unused]] const bool registered = RegisterCommand(
    {"sheet",
     "inspect a workbook as JSON (dump), save a copy of it (copy) or check its results (calc)",
     Run});

}  // namespace
}  // namespace tally::host
