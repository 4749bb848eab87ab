// Worksheet part to model.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_map>

#include "automation/error.h"
#include "spreadsheet/formula/shift.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/xlsx/sheet_data_stream.h"
#include "spreadsheet/xlsx/sheet_part.h"
#include "spreadsheet/xlsx/xml_nodes.h"
#include "spreadsheet/xlsx/xml_out.h"

namespace tally::sheet::xlsx {
namespace {

// Turns a worksheet part into SheetData and SheetExtras in two stages. Both ParseSheetPart
// overloads give ParseStreamed a callback that feeds bytes to a SheetDataStream, which puts the
// cells into the sheet and returns the remaining XML. That small remainder is loaded as a document
// and walked once by SheetParser, which sets the values the model understands and stores other
// attributes and elements as text in the extras. ApplyPrintName works apart from this: it takes a
// defined name and needs sheet.name to be set already, since it accepts only references to that
// sheet.
bool Flag(const pugi::xml_attribute& a) {
  std::string_view v = a.value();
  return v == "1" || v == "true";
}

// Corners may come in any order: "C5:A2" gives row 5, column 3 and row 2, column 1, and is stored
// as rows 2 to 5, columns 1 to 3. A single reference becomes a one-cell area. On failure *area is
// left untouched.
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

// Raw format adds no indentation or line breaks, so the stored text gains no whitespace that the
// document did not have.
std::string NodeXml(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// Each attribute is written with a leading space, so the result can follow an element name
// directly; it is empty when nothing is left over.
std::string OtherAttributes(const pugi::xml_node& node,
                            std::initializer_list<std::string_view> skip) {
  std::string out;
  for (pugi::xml_attribute a : node.attributes()) {
    std::string_view n = a.name();
    if (std::find(skip.begin(), skip.end(), n) != skip.end()) continue;
    out += ' ';
    out += n;
    out += "=\"";
    // pugixml decoded the entities while loading, so the value has to be escaped again to be valid
    // inside the quotes.
    AppendEscaped(out, a.value());
    out += '"';
  }
  return out;
}

// Serves one part: the fit-to-page flag and the fit counts come from different elements, are
// gathered in members during the walk and are combined only after it.
class SheetParser {
 public:
  SheetParser(SheetData& sheet, SheetExtras& extras) : sheet_(sheet), extras_(extras) {}

  void Parse(const pugi::xml_node& root) {
    extras_.rootAttributes = OtherAttributes(root, {});
    sheet_.pageSetup.SetPaperSize(1);  // the format's default when the part names none
    int lastOrder = 0;
    for (pugi::xml_node el : root.children()) {
      if (el.type() != pugi::node_element) continue;
      std::string_view name = LocalName(el);
      int order = WorksheetElementOrder(name);
      // For example, an unknown element right after hyperlinks (18) also gets 18, so it keeps its
      // place behind it among the ordered elements.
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
        // Read as a stream before (SheetDataStream); here it is an empty placeholder.
      } else if (name == "mergeCells") {
        // Malformed references are skipped without an error, and so are merges of a single cell
        // such as "B2:B2", which join nothing.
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
        // Each margin passes its current value as the fallback, so a missing attribute leaves the
        // model's own margin in place.
        m.left = el.attribute("left").as_double(m.left);
        m.right = el.attribute("right").as_double(m.right);
        m.top = el.attribute("top").as_double(m.top);
        m.bottom = el.attribute("bottom").as_double(m.bottom);
        m.header = el.attribute("header").as_double(m.header);
        m.footer = el.attribute("footer").as_double(m.footer);
      } else if (name == "pageSetup") {
        PageSetupElement(el);
      } else if (name == "headerFooter") {
        // The whole element is kept besides the two texts, because the model takes only oddHeader
        // and oddFooter from it; variants for even or first pages survive only in this copy.
        extras_.headerFooter = NodeXml(el);
        if (pugi::xml_node h = Child(el, "oddHeader")) sheet_.pageSetup.header = h.text().get();
        if (pugi::xml_node f = Child(el, "oddFooter")) sheet_.pageSetup.footer = f.text().get();
      } else if (name == "rowBreaks" || name == "colBreaks") {
        auto& list = name == "rowBreaks" ? sheet_.rowBreaks : sheet_.columnBreaks;
        for (pugi::xml_node b : el.children()) {
          if (LocalName(b) != "brk") continue;
          int64_t id = b.attribute("id").as_llong(0);
          // The file names the row or column before the break, the model the one after it: id 10
          // is stored as 11. An id of 0, also the fallback for a missing attribute, is dropped.
          if (id >= 1 && id < formula::kMaxRowsXlsx) list.push_back(static_cast<int32_t>(id + 1));
        }
        std::sort(list.begin(), list.end());
        // unique removes only neighbouring duplicates, so it depends on the sort just before.
        list.erase(std::unique(list.begin(), list.end()), list.end());
      } else {
        // Whatever no branch above handles, such as hyperlinks or conditional formatting, is
        // stored as XML together with its position in the worksheet sequence.
        extras_.kept.emplace_back(order, NodeXml(el));
      }
    }
    // The counts take effect only if sheetPr asked for fitting. With the flag but no pageSetup
    // element, the member defaults give one page by one page.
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
    // A missing attribute means the grid is shown, so absence has to be told apart from an
    // explicit "0".
    view.showGridLines = !v.attribute("showGridLines") || Flag(v.attribute("showGridLines"));
    view.rightToLeft = Flag(v.attribute("rightToLeft"));
    view.zoom = v.attribute("zoomScale").as_int(100);
    view.pageBreakPreview = std::string_view(v.attribute("view").value()) == "pageBreakPreview";
    view.firstVisible = v.attribute("topLeftCell").value();
    if (pugi::xml_node pane = Child(v, "pane")) {
      std::string_view state = pane.attribute("state").value();
      double x = pane.attribute("xSplit").as_double(0), y = pane.attribute("ySplit").as_double(0);
      // NaN, infinite and negative splits become 0 here. Together with the upper limits below this
      // keeps the casts to int32_t in range; converting a double that does not fit is undefined.
      if (!std::isfinite(x) || x < 0) x = 0;
      if (!std::isfinite(y) || y < 0) y = 0;
      // The same attributes have two meanings: in a frozen pane they count columns and rows, so
      // xSplit 2 freezes two columns, otherwise they give the position of the split bar.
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
      // With a known active pane, a selection naming another pane is skipped, while one naming no
      // pane is accepted. If several pass, the last one wins.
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
      // A baseColWidth of 8 gives 8.71. hadDefaultColumnWidth is not set here, since the part had
      // no defaultColWidth; baseColWidth itself stays in sheetFormatAttrs.
      sheet_.defaultColumnWidth = el.attribute("baseColWidth").as_double(8) + 0.71;
    }
    // Taken after both branches, so it matches the model's width even when the part gave none.
    extras_.readDefaultColumnWidth = sheet_.defaultColumnWidth;
    extras_.sheetFormatAttrs =
        OtherAttributes(el, {"defaultRowHeight", "customHeight", "defaultColWidth"});
  }

  void Columns(const pugi::xml_node& el) {
    for (pugi::xml_node c : el.children()) {
      if (LocalName(c) != "col") continue;
      ColumnRange r;
      r.first = std::clamp(c.attribute("min").as_int(1), 1, formula::kMaxColumnsXlsx);
      // The lower bound is r.first, so a max below min yields a range of one column, never an
      // empty one.
      r.last = std::clamp(c.attribute("max").as_int(r.first), r.first, formula::kMaxColumnsXlsx);
      r.width = c.attribute("width").as_double(0);
      r.customWidth = Flag(c.attribute("customWidth"));
      r.hidden = Flag(c.attribute("hidden"));
      r.style = c.attribute("style").as_uint(0);
      // Clamped before narrowing: 300 cast straight to uint8_t would turn into 44, while here it
      // becomes 7.
      r.outlineLevel =
          static_cast<uint8_t>(std::clamp(c.attribute("outlineLevel").as_int(0), 0, 7));
      r.collapsed = Flag(c.attribute("collapsed"));
      // After columns 1 to 5, a range 2 to 4 is dropped and a range 3 to 8 is cut to 6 to 8, so no
      // column gets two definitions.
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
      // Read as a 64-bit number and clamped to 0 through INT32_MAX, so the cast cannot change the
      // value.
      p.SetPrintQuality(static_cast<int32_t>(
          std::clamp<long long>(el.attribute("horizontalDpi").as_llong(600), 0, INT32_MAX)));
      extras_.hasDpi = true;
    }
    p.scale = el.attribute("scale").as_int(100);
    fitWidth_ = el.attribute("fitToWidth").as_int(1);
    fitHeight_ = el.attribute("fitToHeight").as_int(1);
    // The number counts only when the flag is on as well; otherwise the model's firstPageNumber
    // stays as it was.
    if (Flag(el.attribute("useFirstPageNumber")) && el.attribute("firstPageNumber"))
      p.firstPageNumber = el.attribute("firstPageNumber").as_int(1);
    extras_.hasPageSetup = true;
    // Keeps the original text of these attributes beside the parsed values; one the part lacks
    // gets no entry.
    for (const char* a :
         {"paperSize", "orientation", "scale", "fitToWidth", "fitToHeight", "horizontalDpi"})
      if (el.attribute(a)) extras_.pageSetupRead[a] = el.attribute(a).value();
    extras_.pageSetupAttrs =
        OtherAttributes(el, {"paperSize", "orientation", "horizontalDpi", "scale", "fitToWidth",
                             "fitToHeight", "useFirstPageNumber", "firstPageNumber"});
  }

  SheetData& sheet_;
  SheetExtras& extras_;
  bool fitToPage_ = false;
  int32_t fitWidth_ = 1, fitHeight_ = 1;
};

// "'My sheet'!$A$1:$H$40,'My sheet'!$J$1" -> "$A$1:$H$40,$J$1" when every piece is on sheet.
bool StripSheet(const std::string& text, const std::string& sheet, std::string* out) {
  // Tokenizing instead of splitting at commas keeps a quoted sheet name that contains a comma in
  // one piece.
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
    // Anything but references and commas, a function call for instance, makes the whole text
    // unsuitable; nothing is converted in part.
    if (t.kind != formula::TokenKind::Reference) return false;
    formula::Ref ref = t.ref;
    // Rejects broken references, those without a sheet, those spanning several sheets and those to
    // another sheet.
    if (ref.invalid || !ref.hasSheet || !ref.lastSheet.empty() ||
        !formula::SameSheetName(ref.sheet, sheet))
      return false;
    ref.hasSheet = false;
    result += formula::RenderRef(ref);
  }
  // An empty text fails too, and *out is written only on success.
  if (result.empty()) return false;
  *out = result;
  return true;
}

}  // namespace

// Returns the index in the sequence the format prescribes for children of worksheet, such as 4 for
// cols and 29 for drawing, or -1 for an unknown name. SheetParser stores these numbers with kept
// elements, so a name belongs at its proper place in the list, not at its end.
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

namespace {

// The cells reach the sheet while feed runs, before the rest of the XML is checked, so after an
// error the sheet may be partly filled.
void ParseStreamed(const std::function<void(SheetDataStream&)>& feed, const std::string& label,
                   SharedStringsView strings, SheetData& sheet, SheetExtras& extras) {
  SheetDataStream stream(label, *strings.table, sheet);
  feed(stream);
  std::string rest = stream.Finish();
  pugi::xml_document doc;
  // The document points into rest instead of copying it, so rest must outlive doc and stay
  // unchanged; declaring it first ensures that. The extra flag keeps whitespace that is an
  // element's only content, such as a header of one space.
  auto result = doc.load_buffer_inplace(rest.data(), rest.size(),
                                        pugi::parse_default | pugi::parse_ws_pcdata_single);
  // The offset counts bytes in the remaining XML, without the cells, so it can differ from the
  // position in the part.
  if (!result)
    Fail(label,
         "damaged XML at byte " + std::to_string(result.offset) + ": " + result.description());
  pugi::xml_node root = doc.document_element();
  if (LocalName(root) != "worksheet") Fail(label, "not a worksheet part");
  SheetParser(sheet, extras).Parse(root);
}

}  // namespace

void ParseSheetPart(ZipEntry& part, const std::string& label, SharedStringsView strings,
                    SheetData& sheet, SheetExtras& extras) {
  ParseStreamed(
      [&](SheetDataStream& stream) {
        InflateChunks(part, [&](std::string_view piece) { stream.Feed(piece); });
      },
      label, strings, sheet, extras);
}

void ParseSheetPart(std::string_view bytes, const std::string& label, SharedStringsView strings,
                    SheetData& sheet, SheetExtras& extras, size_t chunkBytes) {
  // A size of 0 would never advance the loop below. With size 4, ten bytes arrive as 4, 4 and 2,
  // since substr stops at the end.
  chunkBytes = std::max<size_t>(chunkBytes, 1);
  ParseStreamed(
      [&](SheetDataStream& stream) {
        for (size_t at = 0; at < bytes.size(); at += chunkBytes)
          stream.Feed(bytes.substr(at, chunkBytes));
      },
      label, strings, sheet, extras);
}

bool ApplyPrintName(const DefinedName& name, SheetData& sheet) {
  std::string text;
  if (formula::SameSheetName(name.name, "_xlnm.Print_Area")) {
    if (!StripSheet(name.formula, sheet.name, &text)) return false;
    // SetPrintArea throws for a text it does not accept; that becomes false, so the caller can
    // leave it a defined name.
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
    // A plain split at commas is enough, because StripSheet has removed the sheet names.
    // "$1:$2,$A:$B" gives rows "$1:$2" and columns "$A:$B"; a later piece of the same kind
    // replaces the earlier one.
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      std::string piece =
          text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      // A piece means rows when its first character after an optional "$" is a digit. The cast
      // matters because isdigit is undefined for negative char values.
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
    // Set only after the rows were accepted, so a failure leaves the columns unchanged. A name
    // with rows alone clears them.
    sheet.printTitleColumns = columns;
    return true;
  }
  return false;
}

}  // namespace tally::sheet::xlsx
