// Model to worksheet part: a hand-rolled writer, since sheets run to millions of cells.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/xlsx/sheet_part.h"
#include "spreadsheet/xlsx/xml_out.h"

namespace tally::sheet::xlsx {
namespace {

constexpr const char* kMainNs =
    " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

void Attr(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendEscaped(out, value);
  out += '"';
}
void AttrNum(std::string& out, const char* name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendNumber(out, value);
  out += '"';
}

// A cell's markup gathered on the stack and added to the part in one step: a sheet has
// millions of cells, and each addition to the part is a call. Pieces too long for the room
// left go through to the part directly.
class CellMarkup {
 public:
  explicit CellMarkup(std::string& out) : out_(out) {}
  void Put(std::string_view text) {
    if (text.size() > Room()) {
      Flush();
      if (text.size() > sizeof buf_) {
        out_.append(text);
        return;
      }
    }
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void Int(int64_t value) {
    if (Room() < kPrintedNumberBytes) Flush();
    end_ = PrintInt(end_, buf_ + sizeof buf_, value);
  }
  void Number(double value) {
    if (Room() < kPrintedNumberBytes) Flush();
    end_ = PrintNumber(end_, buf_ + sizeof buf_, value);
  }
  void Escaped(std::string_view text) {
    Flush();
    AppendEscaped(out_, text);
  }
  void Flush() {
    out_.append(buf_, end_);
    end_ = buf_;
  }

 private:
  size_t Room() const { return static_cast<size_t>(buf_ + sizeof buf_ - end_); }

  std::string& out_;
  char buf_[128];
  char* end_ = buf_;
};

void WriteValueOf(CellMarkup& out, CellKind kind, const Cell& cell, StringTable& strings,
                  bool formula) {
  switch (kind) {
    case CellKind::Number:
      out.Put("<v>");
      out.Number(cell.number);
      out.Put("</v>");
      break;
    case CellKind::Text:
      out.Put("<v>");
      if (formula)
        out.Escaped(cell.text);
      else
        out.Int(strings.Index(cell.text, RichOf(cell)));
      out.Put("</v>");
      break;
    case CellKind::Bool:
      out.Put(cell.number != 0 ? "<v>1</v>" : "<v>0</v>");
      break;
    case CellKind::Error:
      out.Put("<v>");
      out.Escaped(cell.text);
      out.Put("</v>");
      break;
    default:
      break;
  }
}

const char* TypeAttr(CellKind kind, bool formula) {
  switch (kind) {
    case CellKind::Text:
      return formula ? " t=\"str\"" : " t=\"s\"";
    case CellKind::Bool:
      return " t=\"b\"";
    case CellKind::Error:
      return " t=\"e\"";
    default:
      return "";
  }
}

// Hands the buffer on once it holds a chunk, keeping room for the next one.
void Spill(std::string& out, ChunkSink& sink) {
  if (out.size() < kChunkBytes) return;
  sink.Take(out);
  if (out.capacity() < kChunkBytes + kChunkBytes / 4) out.reserve(kChunkBytes + kChunkBytes / 4);
}

void WriteSheetData(std::string& out, ChunkSink& sink, const SheetData& sheet, StringTable& strings,
                    bool* hasFormulas) {
  if (sheet.rows.empty()) {
    out += "<sheetData/>";
    return;
  }
  out += "<sheetData>";
  std::vector<std::string> letters;  // column letters, computed once per column
  auto lettersOf = [&](int32_t column) -> const std::string& {
    if (static_cast<size_t>(column) >= letters.size()) letters.resize(column + 1);
    std::string& l = letters[column];
    if (l.empty()) l = formula::ColumnLetters(column);
    return l;
  };
  std::string rowText;
  std::vector<Cell> withBlanks;
  for (const RowData& row : sheet.rows) {
    bool props = row.height > 0 || row.customHeight || row.hidden || row.hasStyle ||
                 row.outlineLevel || row.collapsed;
    if (!row.HasCells() && !props) continue;
    rowText.clear();
    AppendInt(rowText, row.index);
    out += "<row r=\"";
    out += rowText;
    out += '"';
    if (row.hasStyle) {
      out += " s=\"";
      AppendInt(out, row.style);
      out += "\" customFormat=\"1\"";
    }
    if (row.height > 0) AttrNum(out, "ht", row.height);
    if (row.customHeight) out += " customHeight=\"1\"";
    if (row.hidden) out += " hidden=\"1\"";
    if (row.outlineLevel) {
      out += " outlineLevel=\"";
      AppendInt(out, row.outlineLevel);
      out += '"';
    }
    if (row.collapsed) out += " collapsed=\"1\"";
    if (!row.HasCells()) {
      out += "/>";
      Spill(out, sink);
      continue;
    }
    out += '>';
    for (const Cell& cell : CellsOf(row, withBlanks)) {
      const bool isFormula = cell.kind == CellKind::Formula && cell.formula;
      if (cell.kind == CellKind::Empty && cell.style == 0) continue;
      // Every cell carries its reference: several readers drop or misplace a cell without one.
      CellMarkup markup(out);
      markup.Put("<c r=\"");
      markup.Put(lettersOf(cell.column));
      markup.Put(rowText);
      markup.Put("\"");
      if (cell.style) {
        markup.Put(" s=\"");
        markup.Int(cell.style);
        markup.Put("\"");
      }
      if (isFormula) {
        *hasFormulas = true;
        // The result the model holds: calculated at save, none when it cannot be.
        const CellKind cached = cell.result;
        markup.Put(TypeAttr(cached, true));
        markup.Put(">");
        if (!cell.formula->arrayRef.empty()) {
          markup.Put("<f t=\"array\" ref=\"");
          markup.Escaped(cell.formula->arrayRef);
          markup.Put("\">");
        } else {
          markup.Put("<f>");
        }
        markup.Escaped(cell.formula->text);
        markup.Put("</f>");
        WriteValueOf(markup, cached, cell, strings, true);
        markup.Put("</c>");
        markup.Flush();
        continue;
      }
      if (cell.kind == CellKind::Empty) {
        markup.Put("/>");
        markup.Flush();
        continue;
      }
      markup.Put(TypeAttr(cell.kind, false));
      markup.Put(">");
      WriteValueOf(markup, cell.kind, cell, strings, false);
      markup.Put("</c>");
      markup.Flush();
    }
    out += "</row>";
    Spill(out, sink);
  }
  out += "</sheetData>";
}

void AppendArea(std::string& out, const Area& a) {
  AppendCellRef(out, a.firstRow, a.firstColumn);
  if (a.firstRow != a.lastRow || a.firstColumn != a.lastColumn) {
    out += ':';
    AppendCellRef(out, a.lastRow, a.lastColumn);
  }
}

std::string AreaText(const Area& a) {
  std::string out;
  AppendArea(out, a);
  return out;
}

std::string Dimension(const SheetData& sheet) {
  int32_t firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
  for (const RowData& r : sheet.rows) {
    if (!r.HasCells()) continue;
    if (!firstRow) firstRow = r.index;
    lastRow = r.index;
    int32_t a = r.FirstColumn(), b = r.LastColumn();
    firstCol = firstCol ? std::min(firstCol, a) : a;
    lastCol = std::max(lastCol, b);
  }
  Area area = firstRow ? Area{firstRow, firstCol, lastRow, lastCol} : Area{1, 1, 1, 1};
  return "<dimension ref=\"" + AreaText(area) + "\"/>";
}

std::string Views(const SheetData& sheet) {
  const SheetView& v = sheet.view;
  std::string out = "<sheetViews><sheetView";
  if (v.tabSelected) out += " tabSelected=\"1\"";
  if (!v.showGridLines) out += " showGridLines=\"0\"";
  if (v.rightToLeft) out += " rightToLeft=\"1\"";
  if (v.pageBreakPreview) out += " view=\"pageBreakPreview\"";
  if (!v.firstVisible.empty() && v.firstVisible != "A1") Attr(out, "topLeftCell", v.firstVisible);
  if (v.zoom != 100 && v.zoom >= 10 && v.zoom <= 400) {
    out += " zoomScale=\"";
    AppendInt(out, v.zoom);
    out += '"';
  }
  out += " workbookViewId=\"0\">";
  bool frozen = v.frozenRows > 0 || v.frozenColumns > 0;
  bool split = !frozen && (v.splitX > 0 || v.splitY > 0);
  std::string pane = v.activePane;
  if (frozen || split) {
    out += "<pane";
    if (frozen) {
      if (v.frozenColumns) AttrNum(out, "xSplit", v.frozenColumns);
      if (v.frozenRows) AttrNum(out, "ySplit", v.frozenRows);
    } else {
      if (v.splitX) AttrNum(out, "xSplit", v.splitX);
      if (v.splitY) AttrNum(out, "ySplit", v.splitY);
    }
    std::string topLeft = v.topLeftCell;
    if (topLeft.empty() && frozen) {
      topLeft.clear();
      AppendCellRef(topLeft, v.frozenRows + 1, v.frozenColumns + 1);
    }
    if (!topLeft.empty()) Attr(out, "topLeftCell", topLeft);
    if (pane.empty())
      pane = (v.frozenRows || v.splitY) && (v.frozenColumns || v.splitX) ? "bottomRight"
             : (v.frozenRows || v.splitY)                                ? "bottomLeft"
                                                                         : "topRight";
    Attr(out, "activePane", pane);
    if (frozen) out += " state=\"frozen\"";
    out += "/>";
  }
  if (!v.activeCell.empty() || !v.selection.empty() || frozen || split) {
    out += "<selection";
    if (frozen || split) Attr(out, "pane", pane);
    if (!v.activeCell.empty()) Attr(out, "activeCell", v.activeCell);
    if (!v.selection.empty()) Attr(out, "sqref", v.selection);
    out += "/>";
  }
  out += "</sheetView></sheetViews>";
  return out;
}

std::string FormatPr(const SheetData& sheet, const SheetExtras* extras) {
  std::string out = "<sheetFormatPr";
  if (extras) out += extras->sheetFormatAttrs;
  bool writeWidth = extras ? (extras->hadDefaultColumnWidth ||
                              sheet.defaultColumnWidth != extras->readDefaultColumnWidth)
                           : std::abs(sheet.defaultColumnWidth - 8.43) > 1e-9;
  if (writeWidth) AttrNum(out, "defaultColWidth", sheet.defaultColumnWidth);
  AttrNum(out, "defaultRowHeight", sheet.defaultRowHeight);
  if (sheet.customDefaultRowHeight) out += " customHeight=\"1\"";
  out += "/>";
  return out;
}

std::string Cols(const SheetData& sheet) {
  if (sheet.columns.empty()) return {};
  std::string out = "<cols>";
  for (const ColumnRange& c : sheet.columns) {
    out += "<col min=\"";
    AppendInt(out, c.first);
    out += "\" max=\"";
    AppendInt(out, c.last);
    out += '"';
    AttrNum(out, "width", c.width > 0 ? c.width : sheet.defaultColumnWidth);
    if (c.style) {
      out += " style=\"";
      AppendInt(out, c.style);
      out += '"';
    }
    if (c.hidden) out += " hidden=\"1\"";
    if (c.customWidth) out += " customWidth=\"1\"";
    if (c.outlineLevel) {
      out += " outlineLevel=\"";
      AppendInt(out, c.outlineLevel);
      out += '"';
    }
    if (c.collapsed) out += " collapsed=\"1\"";
    out += "/>";
  }
  out += "</cols>";
  return out;
}

void Merges(std::string& out, ChunkSink& sink, const SheetData& sheet) {
  if (sheet.merged.empty()) return;
  out += "<mergeCells count=\"";
  AppendInt(out, static_cast<int64_t>(sheet.merged.size()));
  out += "\">";
  for (const Area& a : sheet.merged) {
    out += "<mergeCell ref=\"";
    AppendArea(out, a);
    out += "\"/>";
    Spill(out, sink);
  }
  out += "</mergeCells>";
}

std::string PrintOptions(const SheetData& sheet, const SheetExtras* extras) {
  const PageSetup& p = sheet.pageSetup;
  std::string attrs = extras ? extras->printOptionsAttrs : std::string();
  if (p.gridLines) attrs += " gridLines=\"1\"";
  if (p.centerHorizontally) attrs += " horizontalCentered=\"1\"";
  if (p.centerVertically) attrs += " verticalCentered=\"1\"";
  if (attrs.empty()) return {};
  return "<printOptions" + attrs + "/>";
}

std::string Margins(const SheetData& sheet, const SheetExtras* extras) {
  const sheet::Margins& m = sheet.pageSetup.margins;
  if (extras && !extras->hasMargins && m == sheet::Margins{}) return {};
  std::string out = "<pageMargins";
  AttrNum(out, "left", m.left);
  AttrNum(out, "right", m.right);
  AttrNum(out, "top", m.top);
  AttrNum(out, "bottom", m.bottom);
  AttrNum(out, "header", m.header);
  AttrNum(out, "footer", m.footer);
  out += "/>";
  return out;
}

std::string PageSetupXml(const SheetData& sheet, const SheetExtras* extras) {
  const PageSetup& p = sheet.pageSetup;
  std::string out;
  auto read = [&](const char* name) -> const std::string* {
    if (!extras) return nullptr;
    auto it = extras->pageSetupRead.find(name);
    return it == extras->pageSetupRead.end() ? nullptr : &it->second;
  };
  // A value as the part wrote it while the model still holds it; defaults stay unwritten.
  auto number = [&](const char* name, int64_t value, int64_t byDefault) {
    const std::string* was = read(name);
    if (was &&
        std::clamp<long long>(std::strtoll(was->c_str(), nullptr, 10), 0, INT32_MAX) == value) {
      Attr(out, name, *was);
    } else if (was || value != byDefault) {
      AttrNum(out, name, static_cast<double>(value));
    }
  };
  // Nothing to write where the part had none and the model still holds the defaults.
  if (!(extras && extras->hasPageSetup) && p.PaperSize() == (extras ? 1 : kPaperA4) &&
      p.scale == 100 && !p.firstPageNumber && !p.fitToWidth && !p.fitToHeight &&
      p.Orientation() == kPortrait && p.PrintQuality() == 600)
    return {};
  out = "<pageSetup";
  number("paperSize", p.PaperSize(), extras ? 1 : -1);
  number("scale", p.scale, 100);
  if (p.firstPageNumber) AttrNum(out, "firstPageNumber", *p.firstPageNumber);
  if (p.fitToWidth)
    number("fitToWidth", *p.fitToWidth, 1);
  else if (const std::string* was = read("fitToWidth"))
    Attr(out, "fitToWidth", *was);
  if (p.fitToHeight)
    number("fitToHeight", *p.fitToHeight, 1);
  else if (const std::string* was = read("fitToHeight"))
    Attr(out, "fitToHeight", *was);
  if (p.Orientation() == kLandscape)
    out += " orientation=\"landscape\"";
  else if (read("orientation"))
    out += " orientation=\"portrait\"";
  if (p.firstPageNumber) out += " useFirstPageNumber=\"1\"";
  if ((extras && extras->hasDpi) || p.PrintQuality() != 600) {
    number("horizontalDpi", p.PrintQuality(), -1);
    if (!extras || extras->pageSetupAttrs.find("verticalDpi") == std::string::npos)
      AttrNum(out, "verticalDpi", p.PrintQuality());
  }
  if (extras) out += extras->pageSetupAttrs;
  out += "/>";
  return out;
}

std::string HeaderFooter(const SheetData& sheet, const SheetExtras* extras) {
  const PageSetup& p = sheet.pageSetup;
  std::string raw = extras ? extras->headerFooter : std::string();
  if (raw.empty() && p.header.empty() && p.footer.empty()) return {};
  // Rebuilt from the kept element's attributes and other children, with the model's texts.
  std::string out = "<headerFooter";
  std::string rest;
  if (!raw.empty()) {
    size_t close = raw.find('>');
    std::string open = raw.substr(0, close);
    size_t space = open.find(' ');
    if (space != std::string::npos) {
      std::string attrs = open.substr(space);
      if (!attrs.empty() && attrs.back() == '/') attrs.pop_back();
      out += attrs;
    }
    // Children other than oddHeader / oddFooter, kept as written.
    size_t pos = close + 1;
    while (pos < raw.size()) {
      size_t start = raw.find('<', pos);
      if (start == std::string::npos || raw.compare(start, 2, "</") == 0) break;
      size_t nameEnd = raw.find_first_of(" />", start + 1);
      std::string name = raw.substr(start + 1, nameEnd - start - 1);
      size_t end;
      size_t selfClose = raw.find("/>", start);
      size_t gt = raw.find('>', start);
      if (selfClose != std::string::npos && selfClose + 1 == gt) {
        end = gt + 1;
      } else {
        std::string closeTag = "</" + name + ">";
        size_t c = raw.find(closeTag, start);
        if (c == std::string::npos) break;
        end = c + closeTag.size();
      }
      if (name != "oddHeader" && name != "oddFooter") rest += raw.substr(start, end - start);
      pos = end;
    }
  }
  out += '>';
  if (!p.header.empty()) {
    out += "<oddHeader>";
    AppendEscaped(out, p.header);
    out += "</oddHeader>";
  }
  if (!p.footer.empty()) {
    out += "<oddFooter>";
    AppendEscaped(out, p.footer);
    out += "</oddFooter>";
  }
  out += rest;
  out += "</headerFooter>";
  return out;
}

std::string Breaks(const std::vector<int32_t>& list, const char* element, int32_t max) {
  if (list.empty()) return {};
  std::string out = "<";
  out += element;
  out += " count=\"";
  AppendInt(out, static_cast<int64_t>(list.size()));
  out += "\" manualBreakCount=\"";
  AppendInt(out, static_cast<int64_t>(list.size()));
  out += "\">";
  for (int32_t b : list) {
    out += "<brk id=\"";
    AppendInt(out, b - 1);
    out += "\" max=\"";
    AppendInt(out, max);
    out += "\" man=\"1\"/>";
  }
  out += "</";
  out += element;
  out += '>';
  return out;
}

}  // namespace

uint32_t StringTable::Index(std::string_view text, uint32_t rich) {
  ++references_;
  if (rich && rich_ && rich <= rich_->size()) {
    auto it = richIndex_.find(rich);
    if (it != richIndex_.end()) return it->second;
    order_.push_back(std::make_unique<std::string>((*rich_)[rich - 1]));
    raw_.push_back(true);
    uint32_t id = static_cast<uint32_t>(order_.size() - 1);
    richIndex_.emplace(rich, id);
    return id;
  }
  auto it = index_.find(text);
  if (it != index_.end()) return it->second;
  order_.push_back(std::make_unique<std::string>(text));
  raw_.push_back(false);
  uint32_t id = static_cast<uint32_t>(order_.size() - 1);
  index_.emplace(*order_.back(), id);
  return id;
}

std::string StringTable::Xml() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
  AppendInt(out, static_cast<int64_t>(references_));
  out += "\" uniqueCount=\"";
  AppendInt(out, static_cast<int64_t>(order_.size()));
  out += "\">";
  for (size_t i = 0; i < order_.size(); ++i) {
    const auto& s = order_[i];
    if (raw_[i]) {
      out += *s;
      continue;
    }
    bool edge = !s->empty() && (s->front() == ' ' || s->back() == ' ' || s->front() == '\n' ||
                                s->back() == '\n' || s->front() == '\t' || s->back() == '\t');
    out += edge ? "<si><t xml:space=\"preserve\">" : "<si><t>";
    AppendEscaped(out, *s);
    out += "</t></si>";
  }
  out += "</sst>";
  return out;
}

void WriteSheetPart(const SheetData& sheet, const SheetExtras* extras, StringTable& strings,
                    bool dropTables, bool /*staleResults*/, bool* hasFormulas, ChunkSink& sink) {
  std::string out;
  out.reserve(kChunkBytes + kChunkBytes / 4);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet";
  out += (extras && !extras->rootAttributes.empty()) ? extras->rootAttributes : kMainNs;
  out += '>';

  std::string sheetPr = extras ? extras->sheetPr : std::string();
  if (sheetPr.empty() && (sheet.pageSetup.fitToWidth || sheet.pageSetup.fitToHeight))
    sheetPr = "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";

  auto model = [&](int order) {
    switch (order) {
      case 0:
        out += sheetPr;
        break;
      case 1:
        out += Dimension(sheet);
        break;
      case 2:
        out += Views(sheet);
        break;
      case 3:
        out += FormatPr(sheet, extras);
        break;
      case 4:
        out += Cols(sheet);
        break;
      case kOrderSheetData:
        WriteSheetData(out, sink, sheet, strings, hasFormulas);
        break;
      case 14:
        Merges(out, sink, sheet);
        break;
      case 19:
        out += PrintOptions(sheet, extras);
        break;
      case 20:
        out += Margins(sheet, extras);
        break;
      case 21:
        out += PageSetupXml(sheet, extras);
        break;
      case 22:
        out += HeaderFooter(sheet, extras);
        break;
      case 23:
        out += Breaks(sheet.rowBreaks, "rowBreaks", formula::kMaxColumnsXlsx - 1);
        break;
      case 24:
        out += Breaks(sheet.columnBreaks, "colBreaks", formula::kMaxRowsXlsx - 1);
        break;
      default:
        break;
    }
  };
  static const std::vector<std::pair<int, std::string>> kNone;
  const auto& kept = extras ? extras->kept : kNone;
  for (int order = 0; order <= 38; ++order) {
    model(order);
    for (const auto& [o, xml] : kept) {
      if (o != order) continue;
      if (dropTables && xml.compare(0, 11, "<tableParts") == 0) continue;
      out += xml;
      Spill(out, sink);
    }
    Spill(out, sink);
  }
  out += "</worksheet>";
  sink.Take(out);
}

namespace {

class StringSink : public ChunkSink {
 public:
  explicit StringSink(std::string& all) : all_(all) {}
  void Take(std::string& buffer) override {
    if (all_.empty())
      all_.swap(buffer);
    else
      all_ += buffer;
    buffer.clear();
  }

 private:
  std::string& all_;
};

}  // namespace

std::string WriteSheetPart(const SheetData& sheet, const SheetExtras* extras, StringTable& strings,
                           bool dropTables, bool staleResults, bool* hasFormulas) {
  std::string all;
  StringSink sink(all);
  WriteSheetPart(sheet, extras, strings, dropTables, staleResults, hasFormulas, sink);
  return all;
}

}  // namespace tally::sheet::xlsx
