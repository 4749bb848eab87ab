// Worksheet part to model.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_map>

#include "automation/error.h"
#include "spreadsheet/formula/shift.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/xlsx/sheet_part.h"
#include "spreadsheet/xlsx/xml_nodes.h"
#include "spreadsheet/xlsx/xml_out.h"

namespace tally::sheet::xlsx {
namespace {

bool Flag(const pugi::xml_attribute& a) {
  std::string_view v = a.value();
  return v == "1" || v == "true";
}

// "B7" -> row 7, column 2; false when malformed.
bool ParseCellRef(std::string_view s, int32_t* row, int32_t* column) {
  size_t i = 0;
  int32_t c = 0;
  while (i < s.size() && i < 3 && s[i] >= 'A' && s[i] <= 'Z') c = c * 26 + (s[i++] - 'A' + 1);
  if (i == 0) return false;
  int64_t r = 0;
  size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 8) r = r * 10 + (s[i++] - '0');
  if (i == start || i != s.size() || r < 1 || r > formula::kMaxRowsXlsx ||
      c > formula::kMaxColumnsXlsx)
    return false;
  *row = static_cast<int32_t>(r);
  *column = c;
  return true;
}

bool ParseAreaRef(std::string_view s, Area* area) {
  size_t colon = s.find(':');
  int32_t r1, c1, r2, c2;
  std::string_view a = s.substr(0, colon);
  if (!ParseCellRef(a, &r1, &c1)) return false;
  if (colon == std::string_view::npos) {
    r2 = r1, c2 = c1;
  } else if (!ParseCellRef(s.substr(colon + 1), &r2, &c2)) {
    return false;
  }
  *area = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  return true;
}

double ParseDouble(const char* text, bool* ok) {
  std::string_view s(text);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
    s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  *ok = r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
  return v;
}

// ISO date-time text of t="d" cells to a day count.
bool IsoToSerial(std::string_view s, bool date1904, double* out) {
  int y, m, d, hh = 0, mm = 0;
  double ss = 0;
  if (s.size() < 10 || std::sscanf(std::string(s).c_str(), "%d-%d-%d", &y, &m, &d) != 3)
    return false;
  if (s.size() > 11) std::sscanf(std::string(s.substr(11)).c_str(), "%d:%d:%lf", &hh, &mm, &ss);
  // Days from civil (proleptic Gregorian), then offset to 1899-12-30.
  y -= m <= 2;
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long days = era * 146097L + doe - 719468L;  // since 1970-01-01
  double serial = static_cast<double>(days + 25569) + (hh * 3600 + mm * 60 + ss) / 86400.0;
  if (date1904) serial -= 1462;
  *out = serial;
  return true;
}

std::string NodeXml(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

std::string OtherAttributes(const pugi::xml_node& node,
                            std::initializer_list<std::string_view> skip) {
  std::string out;
  for (pugi::xml_attribute a : node.attributes()) {
    std::string_view n = a.name();
    if (std::find(skip.begin(), skip.end(), n) != skip.end()) continue;
    out += ' ';
    out += n;
    out += "=\"";
    AppendEscaped(out, a.value());
    out += '"';
  }
  return out;
}

struct SharedFormula {
  std::string text;
  int32_t row, column;
};

class SheetParser {
 public:
  SheetParser(const std::string& label, SharedStringsView strings, SheetData& sheet,
              SheetExtras& extras)
      : label_(label), strings_(strings), sheet_(sheet), extras_(extras) {}

  void Parse(const pugi::xml_node& root) {
    extras_.rootAttributes = OtherAttributes(root, {});
    sheet_.pageSetup.SetPaperSize(1);  // the format's default when the part names none
    int lastOrder = 0;
    for (pugi::xml_node el : root.children()) {
      if (el.type() != pugi::node_element) continue;
      std::string_view name = LocalName(el);
      int order = WorksheetElementOrder(name);
      if (order < 0) order = lastOrder;  // unknown wrappers stay where they stood
      lastOrder = order;
      if (name == "sheetPr") {
        extras_.sheetPr = NodeXml(el);
        if (pugi::xml_node tab = Child(el, "tabColor"))
          sheet_.tabColor = tab.attribute("rgb").value();
        if (pugi::xml_node ps = Child(el, "pageSetUpPr"))
          fitToPage_ = Flag(ps.attribute("fitToPage"));
      } else if (name == "dimension") {
      } else if (name == "sheetViews") {
        Views(el);
      } else if (name == "sheetFormatPr") {
        Format(el);
      } else if (name == "cols") {
        Columns(el);
      } else if (name == "sheetData") {
        Rows(el);
      } else if (name == "mergeCells") {
        for (pugi::xml_node m : el.children()) {
          Area a;
          if (LocalName(m) == "mergeCell" && ParseAreaRef(m.attribute("ref").value(), &a) &&
              !(a.firstRow == a.lastRow && a.firstColumn == a.lastColumn))
            sheet_.merged.push_back(a);
        }
      } else if (name == "printOptions") {
        sheet_.pageSetup.gridLines = Flag(el.attribute("gridLines"));
        sheet_.pageSetup.centerHorizontally = Flag(el.attribute("horizontalCentered"));
        sheet_.pageSetup.centerVertically = Flag(el.attribute("verticalCentered"));
        extras_.printOptionsAttrs =
            OtherAttributes(el, {"gridLines", "horizontalCentered", "verticalCentered"});
      } else if (name == "pageMargins") {
        extras_.hasMargins = true;
        Margins& m = sheet_.pageSetup.margins;
        m.left = el.attribute("left").as_double(m.left);
        m.right = el.attribute("right").as_double(m.right);
        m.top = el.attribute("top").as_double(m.top);
        m.bottom = el.attribute("bottom").as_double(m.bottom);
        m.header = el.attribute("header").as_double(m.header);
        m.footer = el.attribute("footer").as_double(m.footer);
      } else if (name == "pageSetup") {
        PageSetupElement(el);
      } else if (name == "headerFooter") {
        extras_.headerFooter = NodeXml(el);
        if (pugi::xml_node h = Child(el, "oddHeader")) sheet_.pageSetup.header = h.text().get();
        if (pugi::xml_node f = Child(el, "oddFooter")) sheet_.pageSetup.footer = f.text().get();
      } else if (name == "rowBreaks" || name == "colBreaks") {
        auto& list = name == "rowBreaks" ? sheet_.rowBreaks : sheet_.columnBreaks;
        for (pugi::xml_node b : el.children()) {
          if (LocalName(b) != "brk") continue;
          int64_t id = b.attribute("id").as_llong(0);
          if (id >= 1 && id < formula::kMaxRowsXlsx) list.push_back(static_cast<int32_t>(id + 1));
        }
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
      } else {
        extras_.kept.emplace_back(order, NodeXml(el));
      }
    }
    if (fitToPage_) {
      sheet_.pageSetup.fitToWidth = fitWidth_;
      sheet_.pageSetup.fitToHeight = fitHeight_;
    }
  }

 private:
  void Views(const pugi::xml_node& el) {
    pugi::xml_node v = Child(el, "sheetView");
    if (!v) return;
    SheetView& view = sheet_.view;
    view.tabSelected = Flag(v.attribute("tabSelected"));
    view.showGridLines = !v.attribute("showGridLines") || Flag(v.attribute("showGridLines"));
    view.rightToLeft = Flag(v.attribute("rightToLeft"));
    view.zoom = v.attribute("zoomScale").as_int(100);
    view.pageBreakPreview = std::string_view(v.attribute("view").value()) == "pageBreakPreview";
    view.firstVisible = v.attribute("topLeftCell").value();
    if (pugi::xml_node pane = Child(v, "pane")) {
      std::string_view state = pane.attribute("state").value();
      double x = pane.attribute("xSplit").as_double(0), y = pane.attribute("ySplit").as_double(0);
      if (!std::isfinite(x) || x < 0) x = 0;
      if (!std::isfinite(y) || y < 0) y = 0;
      if (state == "frozen" || state == "frozenSplit") {
        view.frozenColumns = static_cast<int32_t>(std::min(x, double(formula::kMaxColumnsXlsx)));
        view.frozenRows = static_cast<int32_t>(std::min(y, double(formula::kMaxRowsXlsx)));
      } else {
        view.splitX = x;
        view.splitY = y;
      }
      view.topLeftCell = pane.attribute("topLeftCell").value();
      view.activePane = pane.attribute("activePane").value();
    }
    for (pugi::xml_node sel : v.children()) {
      if (LocalName(sel) != "selection") continue;
      std::string_view pane = sel.attribute("pane").value();
      if (!view.activePane.empty() && pane != view.activePane && !pane.empty()) continue;
      view.activeCell = sel.attribute("activeCell").value();
      view.selection = sel.attribute("sqref").value();
    }
  }

  void Format(const pugi::xml_node& el) {
    if (el.attribute("defaultRowHeight"))
      sheet_.defaultRowHeight = el.attribute("defaultRowHeight").as_double(15);
    sheet_.customDefaultRowHeight = Flag(el.attribute("customHeight"));
    if (el.attribute("defaultColWidth")) {
      sheet_.defaultColumnWidth = el.attribute("defaultColWidth").as_double(8.43);
      extras_.hadDefaultColumnWidth = true;
    } else if (el.attribute("baseColWidth")) {
      sheet_.defaultColumnWidth = el.attribute("baseColWidth").as_double(8) + 0.71;
    }
    extras_.readDefaultColumnWidth = sheet_.defaultColumnWidth;
    extras_.sheetFormatAttrs =
        OtherAttributes(el, {"defaultRowHeight", "customHeight", "defaultColWidth"});
  }

  void Columns(const pugi::xml_node& el) {
    for (pugi::xml_node c : el.children()) {
      if (LocalName(c) != "col") continue;
      ColumnRange r;
      r.first = std::clamp(c.attribute("min").as_int(1), 1, formula::kMaxColumnsXlsx);
      r.last = std::clamp(c.attribute("max").as_int(r.first), r.first, formula::kMaxColumnsXlsx);
      r.width = c.attribute("width").as_double(0);
      r.customWidth = Flag(c.attribute("customWidth"));
      r.hidden = Flag(c.attribute("hidden"));
      r.style = c.attribute("style").as_uint(0);
      r.outlineLevel =
          static_cast<uint8_t>(std::clamp(c.attribute("outlineLevel").as_int(0), 0, 7));
      r.collapsed = Flag(c.attribute("collapsed"));
      if (!sheet_.columns.empty() && sheet_.columns.back().last >= r.first) {
        if (sheet_.columns.back().last >= r.last) continue;  // overlapping: first one wins
        r.first = sheet_.columns.back().last + 1;
      }
      sheet_.columns.push_back(r);
    }
    std::sort(sheet_.columns.begin(), sheet_.columns.end(),
              [](const ColumnRange& a, const ColumnRange& b) { return a.first < b.first; });
  }

  void PageSetupElement(const pugi::xml_node& el) {
    PageSetup& p = sheet_.pageSetup;
    if (el.attribute("paperSize")) p.SetPaperSize(el.attribute("paperSize").as_int(kPaperA4));
    std::string_view o = el.attribute("orientation").value();
    if (o == "landscape") p.SetOrientation(kLandscape);
    if (o == "portrait") p.SetOrientation(kPortrait);
    if (el.attribute("horizontalDpi")) {
      p.SetPrintQuality(static_cast<int32_t>(
          std::clamp<long long>(el.attribute("horizontalDpi").as_llong(600), 0, INT32_MAX)));
      extras_.hasDpi = true;
    }
    p.scale = el.attribute("scale").as_int(100);
    fitWidth_ = el.attribute("fitToWidth").as_int(1);
    fitHeight_ = el.attribute("fitToHeight").as_int(1);
    if (Flag(el.attribute("useFirstPageNumber")) && el.attribute("firstPageNumber"))
      p.firstPageNumber = el.attribute("firstPageNumber").as_int(1);
    extras_.hasPageSetup = true;
    for (const char* a :
         {"paperSize", "orientation", "scale", "fitToWidth", "fitToHeight", "horizontalDpi"})
      if (el.attribute(a)) extras_.pageSetupRead[a] = el.attribute(a).value();
    extras_.pageSetupAttrs =
        OtherAttributes(el, {"paperSize", "orientation", "horizontalDpi", "scale", "fitToWidth",
                             "fitToHeight", "useFirstPageNumber", "firstPageNumber"});
  }

  void Rows(const pugi::xml_node& data) {
    int32_t rowNumber = 0;
    std::unordered_map<std::string, SharedFormula> shared;
    for (pugi::xml_node r : data.children()) {
      if (LocalName(r) != "row") continue;
      int64_t n = r.attribute("r").as_llong(rowNumber + 1);
      if (n <= rowNumber || n > formula::kMaxRowsXlsx)
        Fail(label_, "row " + std::to_string(n) + " is out of order or past the last row");
      rowNumber = static_cast<int32_t>(n);
      RowData& row = sheet_.rows.emplace_back();
      row.index = rowNumber;
      if (pugi::xml_attribute ht = r.attribute("ht")) row.height = ht.as_double(0);
      row.customHeight = Flag(r.attribute("customHeight"));
      row.hidden = Flag(r.attribute("hidden"));
      row.hasStyle = Flag(r.attribute("customFormat"));
      row.style = r.attribute("s").as_uint(0);
      row.outlineLevel =
          static_cast<uint8_t>(std::clamp(r.attribute("outlineLevel").as_int(0), 0, 7));
      row.collapsed = Flag(r.attribute("collapsed"));
      int32_t column = 0;
      for (pugi::xml_node c : r.children()) {
        if (LocalName(c) != "c") continue;
        int32_t cr = rowNumber, cc = column + 1;
        if (pugi::xml_attribute ref = c.attribute("r")) {
          if (!ParseCellRef(ref.value(), &cr, &cc) || cr != rowNumber)
            Fail(label_, "row " + std::to_string(rowNumber) + ": bad cell reference \"" +
                             ref.value() + "\"");
        }
        if (cc <= column)
          Fail(label_, "row " + std::to_string(rowNumber) + ": cells out of order at " +
                           c.attribute("r").value());
        column = cc;
        ParseCell(c, row, cc, shared);
        // Blanks, styled or not, join the row's runs: a few bytes for a whole formatted range.
        if (const Cell& parsed = row.cells.back(); parsed.kind == CellKind::Empty) {
          const uint32_t style = parsed.style;
          row.cells.pop_back();
          AppendBlanks(row, cc, cc, style);
        }
      }
      if (!row.HasCells() && !row.customHeight && !row.hidden && !row.hasStyle &&
          row.outlineLevel == 0 && row.height == 0)
        sheet_.rows.pop_back();
      else if (row.cells.capacity() > row.cells.size())
        row.cells.shrink_to_fit();  // the row is done: no growth room kept
    }
  }

  std::string CellLabel(int32_t row, int32_t column) const {
    return label_ + ": cell " + formula::ColumnLetters(column) + std::to_string(row);
  }

  void ParseCell(const pugi::xml_node& c, RowData& row, int32_t column,
                 std::unordered_map<std::string, SharedFormula>& shared) {
    Cell& cell = row.cells.emplace_back();
    cell.column = column;
    cell.style = c.attribute("s").as_uint(0);
    std::string_view type = c.attribute("t").value();
    pugi::xml_node v, f, is;
    for (pugi::xml_node ch : c.children()) {
      std::string_view n = LocalName(ch);
      if (n == "v")
        v = ch;
      else if (n == "f")
        f = ch;
      else if (n == "is")
        is = ch;
    }
    CellKind kind = CellKind::Empty;
    const char* vt = v ? v.text().get() : "";
    if (type == "s") {
      if (v) {
        bool ok;
        double idx = ParseDouble(vt, &ok);
        if (!ok || idx < 0 || idx >= static_cast<double>(strings_.table->Size()))
          Fail(CellLabel(row.index, column),
               "shared string " + std::string(vt) + " does not exist");
        cell.text = std::string(strings_.table->Text(static_cast<size_t>(idx)));
        cell.rich = strings_.table->Rich(static_cast<size_t>(idx));
        kind = CellKind::Text;
      }
    } else if (type == "inlineStr") {
      if (is) {
        std::string text;
        for (pugi::xml_node part : is.children()) {
          std::string_view n = LocalName(part);
          if (n == "t")
            text += part.text().get();
          else if (n == "r")
            if (pugi::xml_node t = Child(part, "t")) text += t.text().get();
        }
        cell.text = UnescapeControl(text);
        kind = CellKind::Text;
      } else if (v) {
        cell.text = UnescapeControl(vt);
        kind = CellKind::Text;
      }
    } else if (type == "str") {
      if (v) {
        cell.text = UnescapeControl(vt);
        kind = CellKind::Text;
      }
    } else if (type == "b") {
      if (v) {
        std::string_view s(vt);
        cell.number = (s == "1" || s == "true") ? 1 : 0;
        kind = CellKind::Bool;
      }
    } else if (type == "e") {
      if (v) {
        cell.text = vt;
        kind = CellKind::Error;
      }
    } else if (type == "d") {
      if (v) {
        if (IsoToSerial(vt, false, &cell.number)) {
          kind = CellKind::Number;
        } else {
          cell.text = vt;
          kind = CellKind::Text;
        }
      }
    } else if (v && *vt) {
      bool ok;
      cell.number = ParseDouble(vt, &ok);
      if (!ok) Fail(CellLabel(row.index, column), "\"" + std::string(vt) + "\" is not a number");
      kind = CellKind::Number;
    }
    if (f) {
      std::string_view ft = f.attribute("t").value();
      std::string text = f.text().get();
      std::string si = f.attribute("si").value();
      if (ft == "shared" && !si.empty()) {
        if (!text.empty()) {
          shared[si] = SharedFormula{text, row.index, column};
        } else if (auto it = shared.find(si); it != shared.end()) {
          try {
            text = formula::OffsetFormula(it->second.text, row.index - it->second.row,
                                          column - it->second.column);
          } catch (const Error&) {
            text.clear();
          }
        }
      }
      if (!text.empty() && ft != "dataTable") {
        cell.formula =
            MakeFormula(std::move(text), ft == "array" ? f.attribute("ref").value() : "");
        cell.result = kind;
        kind = CellKind::Formula;
      }
    }
    cell.kind = kind;
  }

  std::string label_;
  SharedStringsView strings_;
  SheetData& sheet_;
  SheetExtras& extras_;
  bool fitToPage_ = false;
  int32_t fitWidth_ = 1, fitHeight_ = 1;
};

// "'My sheet'!$A$1:$H$40,'My sheet'!$J$1" -> "$A$1:$H$40,$J$1" when every piece is on sheet.
bool StripSheet(const std::string& text, const std::string& sheet, std::string* out) {
  std::vector<formula::Token> tokens;
  try {
    tokens = formula::Tokenize(text);
  } catch (const Error&) {
    return false;
  }
  std::string result;
  for (const formula::Token& t : tokens) {
    if (t.kind == formula::TokenKind::Comma) {
      result += ',';
      continue;
    }
    if (t.kind != formula::TokenKind::Reference) return false;
    formula::Ref ref = t.ref;
    if (ref.invalid || !ref.hasSheet || !ref.lastSheet.empty() ||
        !formula::SameSheetName(ref.sheet, sheet))
      return false;
    ref.hasSheet = false;
    result += formula::RenderRef(ref);
  }
  if (result.empty()) return false;
  *out = result;
  return true;
}

}  // namespace

int WorksheetElementOrder(std::string_view name) {
  static const char* const kOrder[] = {"sheetPr",
                                       "dimension",
                                       "sheetViews",
                                       "sheetFormatPr",
                                       "cols",
                                       "sheetData",
                                       "sheetCalcPr",
                                       "sheetProtection",
                                       "protectedRanges",
                                       "scenarios",
                                       "autoFilter",
                                       "sortState",
                                       "dataConsolidate",
                                       "customSheetViews",
                                       "mergeCells",
                                       "phoneticPr",
                                       "conditionalFormatting",
                                       "dataValidations",
                                       "hyperlinks",
                                       "printOptions",
                                       "pageMargins",
                                       "pageSetup",
                                       "headerFooter",
                                       "rowBreaks",
                                       "colBreaks",
                                       "customProperties",
                                       "cellWatches",
                                       "ignoredErrors",
                                       "smartTags",
                                       "drawing",
                                       "legacyDrawing",
                                       "legacyDrawingHF",
                                       "drawingHF",
                                       "picture",
                                       "oleObjects",
                                       "controls",
                                       "webPublishItems",
                                       "tableParts",
                                       "extLst"};
  for (int i = 0; i < static_cast<int>(std::size(kOrder)); ++i)
    if (name == kOrder[i]) return i;
  return -1;
}

void ParseSheetPart(std::string& bytes, const std::string& label, SharedStringsView strings,
                    SheetData& sheet, SheetExtras& extras) {
  pugi::xml_document doc;
  auto result = doc.load_buffer_inplace(bytes.data(), bytes.size(),
                                        pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result)
    Fail(label,
         "damaged XML at byte " + std::to_string(result.offset) + ": " + result.description());
  pugi::xml_node root = doc.document_element();
  if (LocalName(root) != "worksheet") Fail(label, "not a worksheet part");
  SheetParser(label, strings, sheet, extras).Parse(root);
}

bool ApplyPrintName(const DefinedName& name, SheetData& sheet) {
  std::string text;
  if (formula::SameSheetName(name.name, "_xlnm.Print_Area")) {
    if (!StripSheet(name.formula, sheet.name, &text)) return false;
    try {
      sheet.pageSetup.SetPrintArea(text);
    } catch (const Error&) {
      return false;
    }
    return true;
  }
  if (formula::SameSheetName(name.name, "_xlnm.Print_Titles")) {
    if (!StripSheet(name.formula, sheet.name, &text)) return false;
    std::string rows, columns;
    size_t start = 0;
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      std::string piece =
          text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      bool isRows =
          !piece.empty() &&
          (piece[0] == '$' ? piece.size() > 1 && std::isdigit(static_cast<unsigned char>(piece[1]))
                           : std::isdigit(static_cast<unsigned char>(piece[0])));
      (isRows ? rows : columns) = piece;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    try {
      if (!rows.empty()) sheet.pageSetup.SetPrintTitleRows(rows);
    } catch (const Error&) {
      return false;
    }
    sheet.printTitleColumns = columns;
    return true;
  }
  return false;
}

}  // namespace tally::sheet::xlsx
