#include "spreadsheet/xls/sheet_reader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/biff_records.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/formula_decoder.h"
#include "spreadsheet/xls/xls_error.h"

namespace tally::sheet::xls {

std::string CellName(int32_t row, int32_t column) {
  return ZeroBasedColumnLetters(column) + std::to_string(row + 1);
}

std::vector<uint8_t> CopySubstream(std::span<const uint8_t> stream, size_t offset) {
  RecordReader reader(stream, offset);
  Record r;
  int depth = 0;
  while (reader.Next(r)) {
    if (r.type == rec::kBof) ++depth;
    if (r.type == rec::kEof && --depth <= 0) break;
  }
  return std::vector<uint8_t>(stream.begin() + offset, stream.begin() + reader.Position());
}

namespace {

// Unknown codes read as #N/A, as a spreadsheet shows them.
const char* ErrorOrNa(uint8_t code) {
  const char* text = ErrorText(code);
  return text ? text : "#N/A";
}

double RkValue(uint32_t rk) {
  double v;
  if (rk & 0x02) {
    v = double(int32_t(rk) >> 2);
  } else {
    uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 0x01) ? v / 100.0 : v;
}

KeptRecord Keep(const Record& r) {
  return KeptRecord{r.type, std::vector<uint8_t>(r.data.begin(), r.data.end()), r.breaks};
}

bool HasPositionalTokens(std::span<const uint8_t> tokens) {
  // Names, other sheets and add-ins are looked up again on writing: their indices may move.
  for (size_t i = 0; i < tokens.size();) {
    switch (BaseToken(tokens[i])) {
      case 0x01:
      case 0x02:
      case 0x23:
      case 0x39:
      case 0x3A:
      case 0x3B:
      case 0x3C:
      case 0x3D:
        return true;
      default:
        break;
    }
    auto size = TokenSize(tokens, i);
    if (!size) return true;
    i += *size;
  }
  return false;
}

class WorksheetReader {
  struct PendingCell {
    uint16_t row, col, baseRow, baseCol;
  };
  struct Shared {
    bool array = false;
    Area area;
    std::vector<uint8_t> tokens, extra;
  };

 public:
  WorksheetReader(const SheetSource& src, SheetData& sheet, XlsSheetExtras& extras)
      : src_(src), sheet_(sheet), extras_(extras) {}

  void Run() {
    RecordReader reader(src_.stream, src_.offset);
    Record r;
    if (!reader.Next(r) || r.type != rec::kBof) {
      Fail(XlsStatus::DamagedRecord, src_.offset,
           "sheet " + sheet_.name + ": no BOF record at offset " + Hex(src_.offset));
    }
    while (reader.Next(r)) {
      if (r.type == rec::kEof) break;
      if (r.type == rec::kBof) {  // an embedded chart: kept whole with the drawings
        size_t start = r.offset;
        std::vector<uint8_t> bytes = CopySubstream(src_.stream, start);
        reader.Seek(start + bytes.size());
        extras_.body.push_back(KeptRecord{0xFFFF, std::move(bytes), {}});
        continue;
      }
      current_ = &r;
      Dispatch(r);
    }
    sheet_.rows.reserve(rows_.size());
    for (auto& [index, row] : rows_) {
      if (row.cells.capacity() > row.cells.size()) row.cells.shrink_to_fit();
      sheet_.rows.push_back(std::move(row));
    }
    rows_.clear();
    if (!sawMargin_[0]) sheet_.pageSetup.margins.left = 0.75;
    if (!sawMargin_[1]) sheet_.pageSetup.margins.right = 0.75;
    if (!sawMargin_[2]) sheet_.pageSetup.margins.top = 1.0;
    if (!sawMargin_[3]) sheet_.pageSetup.margins.bottom = 1.0;
  }

 private:
  [[noreturn]] void Bad(const std::string& what) const {
    Fail(XlsStatus::DamagedRecord, current_ ? current_->offset : 0,
         "sheet " + sheet_.name + ": record " + RecordName(current_ ? current_->type : 0) +
             " at offset " + Hex(current_ ? current_->offset : 0) + ": " + what);
  }

  // A blank after the row's cells joins its runs; one anywhere else is a cell of its own.
  void NewBlank(uint32_t row, uint32_t col, uint16_t xf) {
    if (row > 65535 || col > 255) Bad("cell outside the sheet");
    RowData& r = RowAt(int32_t(row) + 1);
    const int32_t column = int32_t(col) + 1;
    if (r.LastColumn() >= column) {
      NewCell(row, col, xf);
      return;
    }
    AppendBlanks(r, column, column, xf);
    if (!inCells_) inCells_ = true;
  }

  Cell& NewCell(uint32_t row, uint32_t col, uint16_t xf) {
    if (row > 65535 || col > 255) Bad("cell outside the sheet");
    Cell& c = CellAt(int32_t(row) + 1, int32_t(col) + 1);
    c = Cell{};
    c.column = StoredColumn(int32_t(col) + 1);
    c.style = xf;
    if (!inCells_) inCells_ = true;
    return c;
  }

  void Dispatch(const Record& r) {
    RecordCursor cur(r);
    switch (r.type) {
      case rec::kIndex:
      case rec::kDbCell:
      case rec::kDimensions:
        if (r.type == rec::kDimensions) inCells_ = true;
        return;
      case rec::kRow:
        return Row(cur);
      case rec::kNumber: {
        uint16_t row = cur.U16(), col = cur.U16(), xf = cur.U16();
        Cell& c = NewCell(row, col, xf);
        c.kind = CellKind::Number;
        c.number = cur.F64();
        return;
      }
      case rec::kRk: {
        uint16_t row = cur.U16(), col = cur.U16(), xf = cur.U16();
        Cell& c = NewCell(row, col, xf);
        c.kind = CellKind::Number;
        c.number = RkValue(cur.U32());
        return;
      }
      case rec::kMulRk: {
        uint16_t row = cur.U16(), col = cur.U16();
        if (r.data.size() < 6) Bad("too short");
        size_t count = (r.data.size() - 6) / 6;
        for (size_t i = 0; i < count; ++i) {
          uint16_t xf = cur.U16();
          uint32_t rk = cur.U32();
          Cell& c = NewCell(row, uint32_t(col + i), xf);
          c.kind = CellKind::Number;
          c.number = RkValue(rk);
        }
        return;
      }
      case rec::kBlank: {
        uint16_t row = cur.U16(), col = cur.U16(), xf = cur.U16();
        NewBlank(row, col, xf);
        return;
      }
      case rec::kMulBlank: {
        uint16_t row = cur.U16(), col = cur.U16();
        if (r.data.size() < 6) Bad("too short");
        size_t count = (r.data.size() - 6) / 2;
        for (size_t i = 0; i < count; ++i) NewBlank(row, uint32_t(col + i), cur.U16());
        return;
      }
      case rec::kLabelSst: {
        uint16_t row = cur.U16(), col = cur.U16(), xf = cur.U16();
        uint32_t index = cur.U32();
        if (!src_.strings || index >= src_.strings->size()) {
          Bad("cell " + CellName(row, col) + ": string " + std::to_string(index) +
              " not in the shared string table (" +
              std::to_string(src_.strings ? src_.strings->size() : 0) + " strings)");
        }
        Cell& c = NewCell(row, col, xf);
        c.kind = CellKind::Text;
        c.text = (*src_.strings)[index];
        return;
      }
      case rec::kLabel:
      case rec::kRString: {
        uint16_t row = cur.U16(), col = cur.U16(), xf = cur.U16();
        std::string text = cur.UnicodeString();
        Cell& c = NewCell(row, col, xf);
        c.kind = CellKind::Text;
        c.text = std::move(text);
        return;
      }
      case rec::kBoolErr: {
        uint16_t row = cur.U16(), col = cur.U16(), xf = cur.U16();
        uint8_t value = cur.U8(), isError = cur.U8();
        Cell& c = NewCell(row, col, xf);
        if (isError) {
          c.kind = CellKind::Error;
          c.text = ErrorOrNa(value);
        } else {
          c.kind = CellKind::Bool;
          c.number = value ? 1 : 0;
        }
        return;
      }
      case rec::kFormula:
        return FormulaRecord(r, cur);
      case rec::kString: {
        if (hasPendingString_) {
          hasPendingString_ = false;
          std::string text = cur.UnicodeString();
          if (Cell* c = FindCell(pendingString_.first, pendingString_.second))
            c->text = std::move(text);
        }
        return;
      }
      case rec::kShrFmla:
      case rec::kArray:
        return SharedRecord(r, cur);
      case rec::kTable:
        return;  // data tables: the cells keep their values
      case rec::kMergedCells: {
        uint16_t count = cur.U16();
        for (uint16_t i = 0; i < count; ++i) {
          uint16_t r1 = cur.U16(), r2 = cur.U16(), c1 = cur.U16(), c2 = cur.U16();
          if (r2 < r1 || c2 < c1 || c2 > 255) continue;
          sheet_.merged.push_back(Area{r1 + 1, c1 + 1, r2 + 1, c2 + 1});
        }
        return;
      }
      case rec::kColInfo: {
        uint16_t first = cur.U16(), last = cur.U16(), width = cur.U16(), xf = cur.U16();
        uint16_t flags = cur.U16();
        if (first > 255) return;
        ColumnRange c;
        c.first = first + 1;
        c.last = std::min<int32_t>(last, 255) + 1;
        if (c.last < c.first) return;
        c.width = width / 256.0;
        c.style = xf;
        c.hidden = (flags & 0x01) || width == 0;
        c.customWidth = flags & 0x02;
        c.outlineLevel = uint8_t((flags >> 8) & 0x07);
        c.collapsed = flags & 0x1000;
        if (!sheet_.columns.empty() && sheet_.columns.back().last >= c.first) return;
        sheet_.columns.push_back(c);
        return;
      }
      case rec::kDefColWidth:
        sheet_.defaultColumnWidth = cur.U16();
        return;
      case rec::kDefaultRowHeight: {
        uint16_t flags = cur.U16(), height = cur.U16();
        sheet_.defaultRowHeight = height / 20.0;
        sheet_.customDefaultRowHeight = flags & 0x01;
        return;
      }
      case rec::kSetup:
        return Setup(r, cur);
      case rec::kWsBool: {
        extras_.wsBool = Keep(r);
        wsBool_ = cur.U16();
        ApplyFit();
        return;
      }
      case rec::kLeftMargin:
        sawMargin_[0] = true;
        sheet_.pageSetup.margins.left = cur.F64();
        return;
      case rec::kRightMargin:
        sawMargin_[1] = true;
        sheet_.pageSetup.margins.right = cur.F64();
        return;
      case rec::kTopMargin:
        sawMargin_[2] = true;
        sheet_.pageSetup.margins.top = cur.F64();
        return;
      case rec::kBottomMargin:
        sawMargin_[3] = true;
        sheet_.pageSetup.margins.bottom = cur.F64();
        return;
      case rec::kHeader:
        sheet_.pageSetup.header = r.data.empty() ? std::string() : cur.UnicodeString();
        return;
      case rec::kFooter:
        sheet_.pageSetup.footer = r.data.empty() ? std::string() : cur.UnicodeString();
        return;
      case rec::kHCenter:
        sheet_.pageSetup.centerHorizontally = cur.U16() != 0;
        return;
      case rec::kVCenter:
        sheet_.pageSetup.centerVertically = cur.U16() != 0;
        return;
      case rec::kPrintGridLines:
        sheet_.pageSetup.gridLines = cur.U16() != 0;
        return;
      case rec::kHorizontalPageBreaks: {
        uint16_t count = cur.U16();
        for (uint16_t i = 0; i < count; ++i) {
          uint16_t row = cur.U16();
          cur.Skip(4);
          if (row > 0) sheet_.rowBreaks.push_back(row + 1);
        }
        std::sort(sheet_.rowBreaks.begin(), sheet_.rowBreaks.end());
        return;
      }
      case rec::kVerticalPageBreaks: {
        uint16_t count = cur.U16();
        for (uint16_t i = 0; i < count; ++i) {
          uint16_t col = cur.U16();
          cur.Skip(4);
          if (col > 0) sheet_.columnBreaks.push_back(col + 1);
        }
        std::sort(sheet_.columnBreaks.begin(), sheet_.columnBreaks.end());
        return;
      }
      case rec::kWindow2:
        return Window2(r, cur);
      case rec::kScl: {
        uint16_t num = cur.U16(), den = cur.U16();
        if (den) sheet_.view.zoom = int32_t(num * 100 / den);
        return;
      }
      case rec::kPane:
        return Pane(cur);
      case rec::kSelection:
        return Selection(cur);
      default:
        break;
    }
    // Not held by the model: kept where it stood.
    if (sawWindow2_) {
      extras_.tail.push_back(Keep(r));
    } else if (inCells_) {
      extras_.body.push_back(Keep(r));
    } else {
      extras_.head.push_back(Keep(r));
    }
  }

  void Row(RecordCursor& cur) {
    uint16_t index = cur.U16();
    cur.Skip(4);
    uint16_t height = cur.U16();
    cur.Skip(4);
    uint16_t flags = cur.U16();
    uint16_t xf = cur.U16();
    RowData& row = RowAt(int32_t(index) + 1);
    row.height = (height & 0x7FFF) / 20.0;
    row.customHeight = flags & 0x40;
    row.hidden = flags & 0x20;
    row.hasStyle = flags & 0x80;
    row.style = row.hasStyle ? (xf & 0x0FFF) : 0;
    row.outlineLevel = uint8_t(flags & 0x07);
    row.collapsed = flags & 0x10;
  }

  void Setup(const Record& r, RecordCursor& cur) {
    extras_.setup = Keep(r);
    PageSetup& ps = sheet_.pageSetup;
    uint16_t paper = cur.U16(), scale = cur.U16(), start = cur.U16();
    fitWidth_ = cur.U16();
    fitHeight_ = cur.U16();
    uint16_t flags = cur.U16(), res = cur.U16();
    cur.U16();
    ps.margins.header = cur.F64();
    ps.margins.footer = cur.F64();
    if (!(flags & 0x04)) {  // printer settings valid
      ps.SetPaperSize(paper);
      ps.scale = scale;
      if (res) ps.SetPrintQuality(res);
      if (!(flags & 0x40)) ps.SetOrientation((flags & 0x02) ? kPortrait : kLandscape);
    }
    if (flags & 0x80) ps.firstPageNumber = int16_t(start);
    ApplyFit();
  }

  void ApplyFit() {
    PageSetup& ps = sheet_.pageSetup;
    if (wsBool_ & 0x0100) {
      ps.fitToWidth = fitWidth_;
      ps.fitToHeight = fitHeight_;
    } else {
      ps.fitToWidth.reset();
      ps.fitToHeight.reset();
    }
  }

  void Window2(const Record& r, RecordCursor& cur) {
    sawWindow2_ = true;
    extras_.window2 = Keep(r);
    uint16_t flags = cur.U16();
    uint16_t top = cur.U16(), left = cur.U16();
    SheetView& v = sheet_.view;
    v.showGridLines = flags & 0x02;
    v.rightToLeft = flags & 0x40;
    v.tabSelected = flags & 0x200;
    v.pageBreakPreview = flags & 0x800;
    frozen_ = flags & 0x08;
    if (top || left) v.firstVisible = CellName(top, left);
  }

  void Pane(RecordCursor& cur) {
    uint16_t x = cur.U16(), y = cur.U16(), top = cur.U16(), left = cur.U16();
    uint8_t active = cur.Remaining() ? cur.U8() : 0;
    SheetView& v = sheet_.view;
    if (frozen_) {
      v.frozenColumns = x;
      v.frozenRows = y;
    } else {
      v.splitX = x;
      v.splitY = y;
    }
    v.topLeftCell = CellName(top, left);
    static const char* kPanes[] = {"bottomRight", "topRight", "bottomLeft", "topLeft"};
    v.activePane = kPanes[active & 3];
  }

  void Selection(RecordCursor& cur) {
    uint8_t pane = cur.U8();
    uint16_t row = cur.U16(), col = cur.U16();
    cur.U16();
    uint16_t count = cur.U16();
    // The model keeps one selection: the active pane's (pane 3 when there is no split).
    static const uint8_t kPaneCode[] = {0, 1, 2, 3};
    uint8_t activeCode = 3;
    const std::string& ap = sheet_.view.activePane;
    if (ap == "bottomRight") activeCode = kPaneCode[0];
    if (ap == "topRight") activeCode = kPaneCode[1];
    if (ap == "bottomLeft") activeCode = kPaneCode[2];
    if (pane != activeCode) return;
    sheet_.view.activeCell = CellName(row, col);
    std::string sqref;
    for (uint16_t i = 0; i < count && cur.Remaining() >= 6; ++i) {
      uint16_t r1 = cur.U16(), r2 = cur.U16();
      uint8_t c1 = cur.U8(), c2 = cur.U8();
      if (!sqref.empty()) sqref += " ";
      sqref += CellName(r1, c1);
      if (r1 != r2 || c1 != c2) sqref += ":" + CellName(r2, c2);
    }
    sheet_.view.selection = sqref;
  }

  void SetCached(Cell& c, const uint8_t* result) {
    if (Load16(result + 6) == 0xFFFF) {
      switch (result[0]) {
        case 0x00:
          c.result = CellKind::Text;
          // A STRING record follows; cells are found again by position, as they move.
          pendingString_ = {currentRow_, c.column};
          hasPendingString_ = true;
          break;
        case 0x01:
          c.result = CellKind::Bool;
          c.number = result[2] ? 1 : 0;
          break;
        case 0x02:
          c.result = CellKind::Error;
          c.text = ErrorOrNa(result[2]);
          break;
        default:
          c.result = CellKind::Text;  // empty text
          break;
      }
    } else {
      c.result = CellKind::Number;
      c.number = LoadDouble(result);
    }
  }

  std::string Decode(std::span<const uint8_t> tokens, std::span<const uint8_t> extra, int32_t row,
                     int32_t col) {
    try {
      return DecodeFormula(tokens, extra, *src_.links, FormulaSite{row, col});
    } catch (const XlsError& e) {
      Fail(XlsStatus::BadFormula, current_->offset,
           "sheet " + sheet_.name + ": cell " + CellName(row, col) + ": " + e.Description());
    }
  }

  void FormulaRecord(const Record& r, RecordCursor& cur) {
    uint16_t row = cur.U16(), col = cur.U16(), xf = cur.U16();
    const uint8_t* result = cur.Take(8);
    cur.U16();  // flags
    cur.U32();
    uint16_t size = cur.U16();
    std::span<const uint8_t> tokens(cur.Take(size), size);
    std::span<const uint8_t> extra(r.data.data() + cur.Position(), cur.Remaining());
    Cell& c = NewCell(row, col, xf);
    hasPendingString_ = false;
    currentRow_ = int32_t(row) + 1;
    SetCached(c, result);
    if (size >= 5 && tokens[0] == 0x01) {  // part of a shared or array formula
      uint16_t baseRow = Load16(&tokens[1]), baseCol = Load16(&tokens[3]);
      // Without a formula until its definition comes; ReadWorksheet demotes those it never
      // does.
      c.kind = CellKind::Formula;
      PendingCell p{row, col, baseRow, baseCol};
      uint32_t key = uint32_t(baseRow) << 8 | (baseCol & 0xFF);
      auto known = shared_.find(key);
      if (known != shared_.end())
        Resolve(p, known->second);
      else
        pending_[key].push_back(p);
      lastExp_ = {baseRow, baseCol};
      hasLastExp_ = true;
      return;
    }
    hasLastExp_ = false;
    std::string text;
    try {
      text = DecodeFormula(tokens, extra, *src_.links, FormulaSite{row, col});
    } catch (const XlsError&) {
      if (!src_.book) throw;
      // Tokens without a text: the cell keeps them under a name of its own while it stays
      // where it is.
      text = "_xlbiff_tokens" + std::to_string(src_.book->formulaTokens.size()) + "_" +
             CellName(row, col);
      src_.book->formulaTokens.emplace(
          text, TokenBytes{std::vector<uint8_t>(tokens.begin(), tokens.end()),
                           std::vector<uint8_t>(extra.begin(), extra.end()), true, row, col});
      c.kind = CellKind::Formula;
      c.formula = MakeFormula(std::move(text));
      return;
    }
    if (!HasPositionalTokens(tokens) && src_.book &&
        src_.book->formulaTokens.find(text) == src_.book->formulaTokens.end()) {
      src_.book->formulaTokens.emplace(
          text, TokenBytes{std::vector<uint8_t>(tokens.begin(), tokens.end()),
                           std::vector<uint8_t>(extra.begin(), extra.end())});
    }
    c.kind = CellKind::Formula;
    c.formula = MakeFormula(std::move(text));
  }

  void SharedRecord(const Record& r, RecordCursor& cur) {
    uint16_t r1 = cur.U16(), r2 = cur.U16();
    uint8_t c1 = cur.U8(), c2 = cur.U8();
    Shared s;
    s.array = r.type == rec::kArray;
    if (s.array) {
      cur.U16();
      cur.U32();
    } else {
      cur.U16();  // reserved, use count
    }
    uint16_t size = cur.U16();
    const uint8_t* t = cur.Take(size);
    s.tokens.assign(t, t + size);
    s.extra.assign(r.data.begin() + cur.Position(), r.data.end());
    s.area = Area{r1 + 1, c1 + 1, r2 + 1, c2 + 1};
    uint32_t key =
        hasLastExp_ ? (uint32_t(lastExp_.first) << 8 | lastExp_.second) : (uint32_t(r1) << 8 | c1);
    const Shared& stored = shared_[key] = std::move(s);
    auto waiting = pending_.find(key);
    if (waiting == pending_.end()) return;
    std::vector<PendingCell> cells = std::move(waiting->second);
    pending_.erase(waiting);
    for (const PendingCell& p : cells) Resolve(p, stored);
  }

  void Resolve(const PendingCell& p, const Shared& s) {
    Cell* c = FindCell(p.row + 1, p.col + 1);
    if (!c || c->kind != CellKind::Formula) return;
    if (!s.array) {
      c->formula = MakeFormula(Decode(s.tokens, s.extra, p.row, p.col));
    } else if (p.row == p.baseRow && p.col == p.baseCol) {
      c->formula = MakeFormula(Decode(s.tokens, s.extra, p.row, p.col),
                               CellName(s.area.firstRow - 1, s.area.firstColumn - 1) + ":" +
                                   CellName(s.area.lastRow - 1, s.area.lastColumn - 1));
    } else {
      Demote(p);  // the array's other cells hold only their values
    }
  }

  void Demote(const PendingCell& p) {
    Cell* c = FindCell(p.row + 1, p.col + 1);
    if (!c) return;
    c->formula.reset();
    c->kind = c->result;
  }

  const SheetSource& src_;
  SheetData& sheet_;
  XlsSheetExtras& extras_;
  const Record* current_ = nullptr;
  bool inCells_ = false;
  bool sawWindow2_ = false;
  bool frozen_ = false;
  bool sawMargin_[4] = {false, false, false, false};
  uint16_t wsBool_ = 0, fitWidth_ = 1, fitHeight_ = 1;
  std::pair<int32_t, int32_t> pendingString_{0, 0};  // 1-based row, column
  bool hasPendingString_ = false;
  int32_t currentRow_ = 0;
  // Rows while reading: files need not list them in order, and a sorted vector would make
  // each out-of-order row cost a move of all rows after it.
  std::map<int32_t, RowData> rows_;
  int32_t fillingRow_ = 0;  // the row the last cell went into

  RowData& RowAt(int32_t row) {
    auto [it, added] = rows_.try_emplace(row);
    if (added) it->second.index = row;
    return it->second;
  }
  Cell& CellAt(int32_t row, int32_t column) {
    // Files list a row's cells together: when the next row starts, the last one is done and
    // gives back its growth room, so a read sheet holds no more cells than it has.
    if (row != fillingRow_) {
      if (auto last = rows_.find(fillingRow_); last != rows_.end())
        last->second.cells.shrink_to_fit();
      fillingRow_ = row;
    }
    RowData& r = RowAt(row);
    if (!r.blanks.empty()) TakeBlank(r, column);
    std::vector<Cell>& cells = r.cells;
    if (cells.empty() || cells.back().column < column) return cells.emplace_back();
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Cell& c, int32_t n) { return c.column < n; });
    if (it != cells.end() && it->column == column) return *it;
    return *cells.emplace(it);
  }
  Cell* FindCell(int32_t row, int32_t column) {
    auto r = rows_.find(row);
    if (r == rows_.end()) return nullptr;
    auto& cells = r->second.cells;
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Cell& c, int32_t n) { return c.column < n; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
  }
  std::unordered_map<uint32_t, std::vector<PendingCell>> pending_;
  std::map<uint32_t, Shared> shared_;
  std::pair<uint16_t, uint16_t> lastExp_{0, 0};
  bool hasLastExp_ = false;
};

}  // namespace

void ReadWorksheet(const SheetSource& source, SheetData& sheet, XlsSheetExtras& extras) {
  WorksheetReader(source, sheet, extras).Run();
  // Formulas whose shared definition never came keep their cached values.
  for (RowData& row : sheet.rows) {
    for (Cell& c : row.cells) {
      if (c.kind == CellKind::Formula && (!c.formula || c.formula->text.empty())) {
        c.formula.reset();
        c.kind = c.result;
      }
    }
  }
}

}  // namespace tally::sheet::xls
