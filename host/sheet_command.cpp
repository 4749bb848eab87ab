// tallyhost sheet: looks into workbooks for template authors and engineers.
//   sheet dump FILE      the workbook as JSON
//   sheet copy IN OUT    opens a workbook and saves it unchanged under another name

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "automation/error.h"
#include "host/cli_text.h"
#include "host/command.h"
#include "spreadsheet/application.h"
#include "spreadsheet/cell_value.h"
#include "spreadsheet/model.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

namespace tally::host {
namespace {

using namespace tally::sheet;

constexpr const char* kHelp =
    "Usage: tallyhost sheet dump FILE\n"
    "       tallyhost sheet copy IN OUT\n\n"
    "dump  prints the workbook FILE (.xlsx or .xls) as JSON: sheets in order with their\n"
    "      names and which is active; per sheet the used cells (address, value, formula,\n"
    "      style index), merged areas, row heights and column widths that differ from the\n"
    "      default, page setup, print area, print titles and page breaks.\n"
    "copy  opens IN and saves it unchanged as OUT, in the same format.\n\n"
    "Both end with exit code 1 and a message naming the file when it cannot be read.\n";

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
  CellKind kind =
      cell.kind == CellKind::Formula && cell.formula ? cell.formula->cachedKind : cell.kind;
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

void DumpSheet(std::ostream& out, Worksheet& ws, bool active, int32_t index) {
  const SheetData& s = ws.Data();
  out << "    {\"index\": " << index << ", \"name\": ";
  Json(out, s.name);
  out << ", \"active\": " << (active ? "true" : "false") << ", \"visibility\": \""
      << (s.visibility == Visibility::Visible  ? "visible"
          : s.visibility == Visibility::Hidden ? "hidden"
                                               : "veryHidden")
      << "\",\n     \"cells\": [";
  bool first = true;
  for (const RowData& row : s.rows)
    for (const Cell& cell : row.cells) {
      if (cell.kind == CellKind::Empty && cell.style == 0) continue;
      out << (first ? "\n" : ",\n") << "       {\"address\": \"" << ColumnName(cell.column)
          << row.index << "\", \"value\": ";
      CellValueJson(out, cell);
      if (cell.kind == CellKind::Formula && cell.formula) {
        out << ", \"formula\": ";
        Json(out, "=" + cell.formula->text);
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
  std::ostringstream out;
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
  for (int32_t i = 1; i <= book.SheetCount(); ++i) {
    Worksheet& ws = book.Sheet(i);
    DumpSheet(out, ws, &ws == active, i);
    out << (i < book.SheetCount() ? ",\n" : "\n");
  }
  out << "  ]\n}\n";
  std::cout << out.str();
  return 0;
}

int Copy(const std::string& in, const std::string& out) {
  Application app;
  Workbook& book = app.Open(in);
  ShowWarnings("copy", book);
  book.SaveAs(out);
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageFailure("sheet", "missing subcommand (dump or copy)");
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
  if (args[0] != "dump" && args[0] != "copy") {
    return UsageFailure("sheet", "unknown subcommand '" + args[0] + "' (dump or copy)");
  }
  const size_t expected = args[0] == "dump" ? 2 : 3;
  if (args.size() != expected) {
    return UsageFailure(
        "sheet", args[0] == "dump" ? "dump expects one FILE" : "copy expects a FILE and a COPY");
  }
  try {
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
    {"sheet", "inspect a workbook as JSON (dump) or save a copy of it (copy)", Run});

}  // namespace
}  // namespace tally::host
