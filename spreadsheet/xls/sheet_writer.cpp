/*
 * Turns one worksheet of the model into a run of BIFF records appended to the caller's stream. Run
 * fixes the record order: page settings, columns and dimensions come first, then cells in blocks
 * of 32 rows, then view and merged ranges, with records kept from a read file slipped in between.
 * File positions are known only once the records are out, so INDEX goes out with zeros and is
 * filled in at the end. Formulas and shared strings come from lists prepared beforehand, read
 * through two running counters that must advance in step with the cells.
 */
#include "spreadsheet/xls/sheet_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/biff_records.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/shared_strings.h"

namespace tally::sheet::xls {

// Accepts "B7", "b7" or "$B$7" and gives 0-based numbers, here row 6 and column 1. On failure row
// and column keep the caller's values, and View relies on that for its defaults. Up to three
// letters pass, so a column may lie beyond the 256 of the format and callers must check.
bool ParseCellName(const std::string& text, int32_t& row, int32_t& column) {
  size_t i = 0;
  int32_t col = 0;
  while (i < text.size() && text[i] == '$') ++i;
  size_t letters = i;
  while (i < text.size() &&
         ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
    // The mask folds lower case to upper. Letters count in base 26 with A as 1: "AB" gives 1 * 26
    // + 2 = 28, stored below as column 27.
    col = col * 26 + ((text[i] & 0xDF) - 'A' + 1);
    ++i;
  }
  if (i == letters || i - letters > 3) return false;
  if (i < text.size() && text[i] == '$') ++i;
  size_t digits = i;
  int64_t r = 0;
  // At most eight digits are taken, which keeps the row within int32_t. A ninth stays unread and
  // fails the end-of-text test below.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 8)
    r = r * 10 + (text[i++] - '0');
  // Trailing characters and row 0 are refused, so "A0" and "A1x" both fail.
  if (i == digits || i != text.size() || r < 1) return false;
  row = int32_t(r - 1);
  column = col - 1;
  return true;
}

namespace {

void U16(std::vector<uint8_t>& b, uint16_t v) {
  ByteSink(b).U16(v);
}
void U32(std::vector<uint8_t>& b, uint32_t v) {
  ByteSink(b).U32(v);
}

// Packs a number into 32 bits if that loses nothing. The two low bits tell how to read the upper
// 30: bit 1 means an integer, bit 0 a value to divide by 100. Returns false when no form fits, and
// the cell then needs a full NUMBER record.
bool EncodeRk(double v, uint32_t& rk) {
  // The limits are those of a signed 30-bit integer. 5 becomes (5 << 2) | 2 = 22.
  if (std::isfinite(v) && v == std::floor(v) && v >= -536870912.0 && v <= 536870911.0) {
    rk = (uint32_t(int32_t(v)) << 2) | 2;
    return true;
  }
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // With the low 34 bits zero, the top 30 bits are the whole double and the two flag bits come out
  // as 0. 0.5 becomes 0x3FE00000.
  if ((bits & 0x3FFFFFFFFull) == 0) {
    rk = uint32_t(bits >> 32);
    return true;
  }
  double h = v * 100;
  // Multiplying can round, so dividing back must give exactly v. 0.1 gives 10, stored as (10 << 2)
  // | 3 = 43.
  if (std::isfinite(h) && h == std::floor(h) && h >= -536870912.0 && h <= 536870911.0 &&
      h / 100 == v) {
    rk = (uint32_t(int32_t(h)) << 2) | 3;
    return true;
  }
  return false;
}

// Any text not listed, "#N/A" included, becomes 0x2A.
uint8_t ErrorCode(std::string_view text) {
  if (text == "#NULL!") return 0x00;
  if (text == "#DIV/0!") return 0x07;
  if (text == "#VALUE!") return 0x0F;
  if (text == "#REF!") return 0x17;
  if (text == "#NAME?") return 0x1D;
  if (text == "#NUM!") return 0x24;
  return 0x2A;
}

// Good for a single Run: the counters and the collected block positions are not reset. The stream,
// the input and its sheet are held by reference or pointer and must outlive the object.
class Writer {
 public:
  Writer(std::vector<uint8_t>& stream, const SheetWriteInput& in)
      : out_(stream), w_(stream), in_(in), s_(*in.sheet) {}

  void Run() {
    Bof();
    // Start of the INDEX record, header included. PatchIndex counts its field offsets from here.
    size_t indexAt = out_.size();
    // Every row the model holds gets its ROW record, cells or not: a row read from a ROW
    // record alone keeps its height and flags even where they look like the defaults.
    size_t blocks = (s_.rows.size() + 31) / 32;
    // The block count must equal the number of DBCELL records Cells writes, since each gets a slot
    // here: 33 rows make (33 + 31) / 32 = 2.
    Index(blocks);
    if (in_.extras) {
      for (const KeptRecord& k : in_.extras->head) Kept(k);
    }
    PageSettings();
    // Taken just before DEFCOLWIDTH is written, because INDEX stores where that record begins.
    defColWidthAt_ = out_.size();
    Simple16(rec::kDefColWidth,
             uint16_t(std::clamp<long>(std::lround(s_.defaultColumnWidth), 0, 255)));
    Columns();
    Dimensions();
    Cells();
    if (in_.extras) {
      // A body list in the input replaces the one in the extras, but only when there are extras at
      // all.
      for (const KeptRecord& k : in_.body ? *in_.body : in_.extras->body) {
        // Such an entry holds complete records with their own headers, so its bytes go straight
        // into the stream; Kept would wrap them in another header.
        if (k.type == 0xFFFF) {
          out_.insert(out_.end(), k.data.begin(), k.data.end());  // embedded chart substream
        } else {
          Kept(k);
        }
      }
    }
    View();
    Merged();
    if (in_.extras) {
      for (const KeptRecord& k : in_.extras->tail) Kept(k);
    }
    w_.Write(rec::kEof, {});
    // Has to come last, when every block position has been collected.
    PatchIndex(indexAt);
  }

 private:
  // Drops the code name unless the input asks to keep it, and drops kDrawingPlace entries in every
  // case.
  void Kept(const KeptRecord& k) {
    if (k.type == kCodeName && !in_.keepCodeName) return;
    if (k.type == kDrawingPlace) return;
    w_.WriteAsRead(k.type, k.data, k.breaks);
  }
  static constexpr uint16_t kCodeName = 0x01BA;

  // Heights are in points and a twip is a twentieth of one: 15 points give 300.
  long DefaultRowTwips() const { return std::lround(s_.defaultRowHeight * 20); }

  void Simple16(uint16_t type, uint16_t value) {
    std::vector<uint8_t> b;
    U16(b, value);
    w_.Write(type, b);
  }
  void SimpleDouble(uint16_t type, double value) {
    std::vector<uint8_t> b;
    ByteSink(b).Double(value);
    w_.Write(type, b);
  }

  void Bof() {
    std::vector<uint8_t> b;
    ByteSink s(b);
    s.U16(0x0600);
    s.U16(0x0010);
    s.U16(0x0DBB);
    s.U16(0x07CC);
    s.U32(0);
    s.U32(0x06);
    w_.Write(rec::kBof, b);
  }

  // Rows are written as first (0-based) and one past the last, so model rows 3 to 40 give 2 and
  // 40. This takes s_.rows to be in ascending order. The zeros reserve the exact space PatchIndex
  // fills later.
  void Index(size_t blocks) {
    std::vector<uint8_t> b;
    ByteSink s(b);
    s.U32(0);
    s.U32(s_.rows.empty() ? 0 : uint32_t(s_.rows.front().index - 1));
    s.U32(s_.rows.empty() ? 0 : uint32_t(s_.rows.back().index));
    s.U32(0);  // DEFCOLWIDTH position, patched
    for (size_t i = 0; i < blocks; ++i) s.U32(0);
    w_.Write(rec::kIndex, b);
  }

  // The 4 skips the record header; the DEFCOLWIDTH position follows three 32-bit fields, at 12,
  // and the block positions start at 16. Even 65536 rows need only 16 + 2048 * 4 = 8208 bytes,
  // below the 8224 a BIFF8 record body may hold, so the slots lie in one unbroken run.
  void PatchIndex(size_t at) {
    Store32(&out_[at + 4 + 12], uint32_t(defColWidthAt_));
    for (size_t i = 0; i < dbCells_.size(); ++i) {
      Store32(&out_[at + 4 + 16 + 4 * i], uint32_t(dbCells_[i]));
    }
  }

  void PageSettings() {
    const PageSetup& ps = s_.pageSetup;
    Simple16(rec::kPrintGridLines, ps.gridLines ? 1 : 0);
    {
      std::vector<uint8_t> b;
      U16(b, s_.customDefaultRowHeight ? 1 : 0);
      U16(b, uint16_t(std::clamp<long>(DefaultRowTwips(), 0, 8192)));
      w_.Write(rec::kDefaultRowHeight, b);
    }
    {
      std::vector<uint8_t> b;
      // A WSBOOL record that was read keeps its other bits; only the fit-to-page bit follows the
      // model.
      if (in_.extras && in_.extras->wsBool.data.size() >= 2) {
        b = in_.extras->wsBool.data;
      } else {
        U16(b, 0x04C1);
      }
      uint16_t flags = Load16(b.data());
      // The fit values are optional, so this tests whether they are set, not whether they differ
      // from zero.
      flags = (ps.fitToWidth || ps.fitToHeight) ? (flags | 0x0100) : (flags & ~0x0100);
      Store16(b.data(), flags);
      w_.Write(rec::kWsBool, b);
    }
    if (!s_.rowBreaks.empty()) {
      std::vector<uint8_t> b;
      std::vector<int32_t> breaks;
      for (int32_t r : s_.rowBreaks) {
        // A break before row 1 would separate nothing and is dropped, as are rows past the
        // format's limit. Only neighbouring duplicates are caught, so repeats vanish only if the
        // list is sorted. Filtering comes before the count is written, so that the count matches
        // the entries.
        if (r > 1 && r <= 65536 && (breaks.empty() || breaks.back() != r)) breaks.push_back(r);
      }
      U16(b, uint16_t(breaks.size()));
      for (int32_t r : breaks) {
        // Row 11 in the model is stored as 10, followed by the first and last column the break
        // spans.
        U16(b, uint16_t(r - 1));
        U16(b, 0);
        U16(b, 255);
      }
      w_.Write(rec::kHorizontalPageBreaks, b);
    }
    if (!s_.columnBreaks.empty()) {
      std::vector<uint8_t> b;
      std::vector<int32_t> breaks;
      for (int32_t c : s_.columnBreaks) {
        // Same filter as for rows, with the limit of 256 columns.
        if (c > 1 && c <= 256 && (breaks.empty() || breaks.back() != c)) breaks.push_back(c);
      }
      U16(b, uint16_t(breaks.size()));
      for (int32_t c : breaks) {
        U16(b, uint16_t(c - 1));
        U16(b, 0);
        U16(b, 65535);
      }
      w_.Write(rec::kVerticalPageBreaks, b);
    }
    for (auto [type, text] :
         {std::pair{rec::kHeader, &ps.header}, std::pair{rec::kFooter, &ps.footer}}) {
      std::vector<uint8_t> b;
      // Without text the record still goes out, with an empty body.
      if (!text->empty()) AppendUnicodeString(b, *text, false);
      w_.Write(type, b);
    }
    Simple16(rec::kHCenter, ps.centerHorizontally);
    Simple16(rec::kVCenter, ps.centerVertically);
    SimpleDouble(rec::kLeftMargin, ps.margins.left);
    SimpleDouble(rec::kRightMargin, ps.margins.right);
    SimpleDouble(rec::kTopMargin, ps.margins.top);
    SimpleDouble(rec::kBottomMargin, ps.margins.bottom);
    Setup();
  }

  // Starts from the SETUP record that was read, if it has the full 34 bytes, so fields the model
  // doesn't carry survive. The default built here has the same length and layout, which the fixed
  // offsets below depend on.
  void Setup() {
    const PageSetup& ps = s_.pageSetup;
    std::vector<uint8_t> b;
    if (in_.extras && in_.extras->setup.data.size() >= 34) {
      b = in_.extras->setup.data;
    } else {
      ByteSink s(b);
      s.U16(9);
      s.U16(100);
      s.U16(1);
      s.U16(1);
      s.U16(1);
      s.U16(0x04);  // printer settings not set
      s.U16(600);
      s.U16(600);
      s.Double(0.5);
      s.Double(0.5);
      s.U16(1);
    }
    uint16_t flags = Load16(&b[10]);
    // Bit 0x04 declares the printer fields unset, so a clear bit means they count.
    bool valid = !(flags & 0x04);
    // Settings the model changed make the printer fields valid.
    bool changed = Load16(&b[0]) != ps.PaperSize() || Load16(&b[12]) != ps.PrintQuality() ||
                   (valid && ((flags & 0x02) ? kPortrait : kLandscape) != ps.Orientation()) ||
                   Load16(&b[2]) != ps.scale;
    // A record marked unset becomes valid once its paper, scale or print quality differs from the
    // model's. The exception is a model at A4, 600, portrait and 100 percent, which leaves the
    // mark in place.
    if (!valid && (changed && !(ps.PaperSize() == kPaperA4 && ps.PrintQuality() == 600 &&
                                ps.Orientation() == kPortrait && ps.scale == 100))) {
      valid = true;
    }
    Store16(&b[0], uint16_t(ps.PaperSize()));
    Store16(&b[2], uint16_t(std::clamp(ps.scale, 10, 400)));
    Store16(&b[4], uint16_t(ps.firstPageNumber.value_or(Load16(&b[4]))));
    // Without a value in the model the record's own number stays; PageSettings has already cleared
    // the fit bit in WSBOOL if neither direction is set.
    Store16(&b[6], uint16_t(ps.fitToWidth.value_or(Load16(&b[6]))));
    Store16(&b[8], uint16_t(ps.fitToHeight.value_or(Load16(&b[8]))));
    flags = valid ? (flags & ~0x04) : (flags | 0x04);
    flags = ps.Orientation() == kLandscape ? (flags & ~0x02) : (flags | 0x02);
    flags &= ~0x40;
    // The stored first page number counts only with this bit, so it follows whether the model has
    // one.
    flags = ps.firstPageNumber ? (flags | 0x80) : (flags & ~0x80);
    Store16(&b[10], flags);
    Store16(&b[12], uint16_t(ps.PrintQuality()));
    uint64_t bits;
    std::memcpy(&bits, &ps.margins.header, 8);
    // Shifting puts the lowest byte first whatever the byte order of the host.
    for (int i = 0; i < 8; ++i) b[16 + i] = uint8_t(bits >> (8 * i));
    std::memcpy(&bits, &ps.margins.footer, 8);
    for (int i = 0; i < 8; ++i) b[24 + i] = uint8_t(bits >> (8 * i));
    w_.Write(rec::kSetup, b);
  }

  void Columns() {
    for (const ColumnRange& c : s_.columns) {
      // Ranges starting past column 256 have no place in the format; one that merely reaches
      // beyond it is cut at 256 below.
      if (c.first > 256) continue;
      std::vector<uint8_t> b;
      U16(b, uint16_t(c.first - 1));
      U16(b, uint16_t(std::min(c.last, 256) - 1));
      // Width 0 hides a column; the model reads it as hidden with the default width.
      double width = c.width > 0 ? c.width : (c.hidden ? 0 : s_.defaultColumnWidth);
      // Widths are stored in 1/256 of a character: 10 becomes 2560.
      U16(b, uint16_t(std::clamp<long>(std::lround(width * 256), 0, 65535)));
      U16(b, Xf(c.style));
      // The outline level sits in bits 8 to 10, so level 2 adds 0x200.
      uint16_t flags = (c.hidden ? 0x01 : 0) | (c.customWidth ? 0x02 : 0) |
                       uint16_t((c.outlineLevel & 7) << 8) | (c.collapsed ? 0x1000 : 0);
      U16(b, flags);
      U16(b, 0);
      w_.Write(rec::kColInfo, b);
    }
  }

  // Firsts are 0-based and lasts are one past the end, so a 1-based last number goes out
  // unchanged: cells in B3:D9 give rows 2 and 9, columns 1 and 4. A sheet without cells writes
  // zeros.
  void Dimensions() {
    std::vector<uint8_t> b;
    int32_t lastRow = s_.LastRow(), lastCol = s_.LastColumn();
    int32_t firstRow = 0, firstCol = 0;
    if (lastRow > 0) {
      // Starting at the highest legal row and column lets the minimum below settle on real cells.
      firstRow = 65536;
      firstCol = 256;
      for (const RowData& r : s_.rows) {
        if (!r.HasCells()) continue;
        firstRow = std::min(firstRow, r.index);
        firstCol = std::min(firstCol, r.FirstColumn());
      }
      U32(b, uint32_t(firstRow - 1));
      U32(b, uint32_t(lastRow));
      U16(b, uint16_t(firstCol - 1));
      U16(b, uint16_t(lastCol));
    } else {
      U32(b, 0);
      U32(b, 0);
      U16(b, 0);
      U16(b, 0);
    }
    U16(b, 0);
    w_.Write(rec::kDimensions, b);
  }

  // The body is always eight 16-bit fields, 16 bytes, or 20 with the header. Cells counts on that
  // size when it computes offsets.
  void RowRecord(const RowData& r) {
    std::vector<uint8_t>& b = rowBody_;
    b.clear();
    U16(b, uint16_t(r.index - 1));
    U16(b, r.HasCells() ? uint16_t(r.FirstColumn() - 1) : 0);
    U16(b, r.HasCells() ? uint16_t(r.LastColumn()) : 0);
    // A height of zero or less means none was given, and the sheet's default is written instead.
    long twips = r.height > 0 ? std::lround(r.height * 20) : DefaultRowTwips();
    U16(b, uint16_t(std::clamp<long>(twips, 0, 8192)));
    U16(b, 0);
    U16(b, 0);
    uint16_t flags = uint16_t(r.outlineLevel & 7) | (r.collapsed ? 0x10 : 0) |
                     (r.hidden ? 0x20 : 0) | (r.customHeight ? 0x40 : 0) | (r.hasStyle ? 0x80 : 0) |
                     0x100;
    U16(b, flags);
    U16(b, r.hasStyle ? uint16_t(Xf(r.style) & 0x0FFF) : in_.defaultXf);
    w_.Write(rec::kRow, b);
  }

  // Tests 1-based coordinates against each array area and stops at the first match. area may be
  // null when only the answer matters.
  bool InArray(int32_t row, int32_t col, Area* area) const {
    for (const auto& a : in_.prepared->arrays) {
      if (row >= a.area.firstRow && row <= a.area.lastRow && col >= a.area.firstColumn &&
          col <= a.area.lastColumn) {
        if (area) *area = a.area;
        return true;
      }
    }
    return false;
  }

  // Style 0 stands for "no style" and maps to the default format.
  uint16_t Xf(uint32_t style) const { return style ? uint16_t(style) : in_.defaultXf; }

  // Clears the buffer before adding its six bytes, so it must be called before anything else is
  // put in the body.
  void CellHeader(std::vector<uint8_t>& b, int32_t row, int32_t col, uint32_t style) {
    b.clear();
    U16(b, uint16_t(row - 1));
    U16(b, uint16_t(col - 1));
    U16(b, Xf(style));
  }

  // Serves three cases: a plain formula has tokens and no area, an array's formula cell has both,
  // and the array's other cells have only the area. One of the two pointers must be set. Each
  // branch of the switch writes exactly eight bytes of cached result.
  void FormulaCell(int32_t row, const Cell& c, const TokenBytes* tokens, const Area* arrayArea) {
    std::vector<uint8_t>& b = formulaBody_;
    CellHeader(b, row, c.column, c.style);
    // A non-formula cell inside an array holds its value directly, so its own kind serves as the
    // result.
    const CellKind cached = c.formula ? c.result : c.kind;
    ByteSink s(b);
    bool stringFollows = false;
    switch (cached) {
      case CellKind::Number:
        s.Double(c.number);
        break;
      case CellKind::Text:
        // Empty text has a marker of its own and needs no STRING record; other text is too long
        // for the result field and follows later.
        if (c.text.empty()) {
          s.U8(3);
          s.Zeros(5);
        } else {
          s.U8(0);
          s.Zeros(5);
          stringFollows = true;
        }
        // These two bytes hold the sign and exponent of a double. All ones would be a NaN, which
        // is how a reader tells this from a number.
        s.U16(0xFFFF);
        break;
      case CellKind::Bool:
        s.U8(1);
        s.U8(0);
        s.U8(c.number != 0);
        s.Zeros(3);
        s.U16(0xFFFF);
        break;
      case CellKind::Error:
        s.U8(2);
        s.U8(0);
        s.U8(ErrorCode(c.text));
        s.Zeros(3);
        s.U16(0xFFFF);
        break;
      default:  // no result: an empty text, never a number that could be taken for one
        s.U8(3);
        s.Zeros(5);
        s.U16(0xFFFF);
        break;
    }
    s.U16(0x0002);  // always calculate: readers that calculate do so on load
    s.U32(0);
    // Cells of an array carry a five-byte reference to the array's first cell in place of the
    // formula itself.
    if (arrayArea) {
      s.U16(5);
      s.U8(0x01);
      s.U16(uint16_t(arrayArea->firstRow - 1));
      s.U16(uint16_t(arrayArea->firstColumn - 1));
    } else {
      // The length covers the tokens alone; the extra bytes follow uncounted.
      s.U16(uint16_t(tokens->tokens.size()));
      s.Bytes(tokens->tokens.data(), tokens->tokens.size());
      s.Bytes(tokens->extra.data(), tokens->extra.size());
    }
    w_.Write(rec::kFormula, b);
    // The real formula of an array is written once, right after its first cell's FORMULA record
    // and ahead of any STRING record.
    if (arrayArea && tokens && arrayArea->firstRow == row && arrayArea->firstColumn == c.column) {
      std::vector<uint8_t> a;
      ByteSink as(a);
      as.U16(uint16_t(arrayArea->firstRow - 1));
      as.U16(uint16_t(arrayArea->lastRow - 1));
      as.U8(uint8_t(arrayArea->firstColumn - 1));
      as.U8(uint8_t(arrayArea->lastColumn - 1));
      as.U16(0x0002);
      as.U32(0);
      as.U16(uint16_t(tokens->tokens.size()));
      as.Bytes(tokens->tokens.data(), tokens->tokens.size());
      as.Bytes(tokens->extra.data(), tokens->extra.size());
      w_.Write(rec::kArray, a);
    }
    if (stringFollows) {
      WriteStringRecord(w_, rec::kString, c.text.str());
    }
  }

  // Writes a row's cells left to right, joining neighbouring blanks or short numbers into one
  // record. Each branch moves i past what it consumed.
  void RowCells(const RowData& r) {
    std::vector<uint8_t>& b = cellBody_;
    const auto& cells = CellsOf(r, withBlanks_);
    for (size_t i = 0; i < cells.size();) {
      const Cell& c = cells[i];
      Area arrayArea;
      bool inArray = !in_.prepared->arrays.empty() && InArray(r.index, c.column, &arrayArea);
      switch (c.kind) {
        case CellKind::Formula: {
          // Takes the next prepared formula, so that list needs one entry per formula cell in the
          // same row and column order used here.
          const TokenBytes* t = in_.prepared->formulas[formulaAt_++];
          FormulaCell(r.index, c, t, inArray ? &arrayArea : nullptr);
          ++i;
          continue;
        }
        default:
          break;
      }
      if (inArray) {  // the other cells of an array formula refer to its first cell
        FormulaCell(r.index, c, nullptr, &arrayArea);
        // The text goes out with the formula, not as a shared string, yet its entry must be
        // skipped or later text cells would take the wrong index.
        if (c.kind == CellKind::Text) ++stringAt_;
        ++i;
        continue;
      }
      switch (c.kind) {
        case CellKind::Empty: {
          // A run goes on while columns are adjacent and outside arrays. Blanks in B5:D5 become
          // one record: row 4, first column 1, three formats, last column 3.
          size_t j = i;
          while (
              j + 1 < cells.size() && cells[j + 1].kind == CellKind::Empty &&
              cells[j + 1].column == cells[j].column + 1 &&
              !(!in_.prepared->arrays.empty() && InArray(r.index, cells[j + 1].column, nullptr))) {
            ++j;
          }
          if (j == i) {
            CellHeader(b, r.index, c.column, c.style);
            w_.Write(rec::kBlank, b);
          } else {
            b.clear();
            U16(b, uint16_t(r.index - 1));
            U16(b, uint16_t(c.column - 1));
            for (size_t k = i; k <= j; ++k) U16(b, Xf(cells[k].style));
            U16(b, uint16_t(cells[j].column - 1));
            w_.Write(rec::kMulBlank, b);
          }
          i = j + 1;
          continue;
        }
        case CellKind::Number: {
          uint32_t rk;
          // Numbers that don't pack get a record each and end any run.
          if (!EncodeRk(c.number, rk)) {
            CellHeader(b, r.index, c.column, c.style);
            ByteSink(b).Double(c.number);
            w_.Write(rec::kNumber, b);
            ++i;
            continue;
          }
          // Same run rule as for blanks, and each number must also pack: 1, 2 and 1/3 side by side
          // give one MULRK for the first two, then a NUMBER.
          size_t j = i;
          std::vector<uint32_t>& rks = rks_;
          rks.assign(1, rk);
          uint32_t next;
          while (
              j + 1 < cells.size() && cells[j + 1].kind == CellKind::Number &&
              cells[j + 1].column == cells[j].column + 1 && EncodeRk(cells[j + 1].number, next) &&
              !(!in_.prepared->arrays.empty() && InArray(r.index, cells[j + 1].column, nullptr))) {
            rks.push_back(next);
            ++j;
          }
          if (j == i) {
            CellHeader(b, r.index, c.column, c.style);
            U32(b, rk);
            w_.Write(rec::kRk, b);
          } else {
            b.clear();
            U16(b, uint16_t(r.index - 1));
            U16(b, uint16_t(c.column - 1));
            for (size_t k = i; k <= j; ++k) {
              U16(b, Xf(cells[k].style));
              U32(b, rks[k - i]);
            }
            U16(b, uint16_t(cells[j].column - 1));
            w_.Write(rec::kMulRk, b);
          }
          i = j + 1;
          continue;
        }
        case CellKind::Text:
          CellHeader(b, r.index, c.column, c.style);
          U32(b, in_.prepared->stringIndex[stringAt_++]);
          w_.Write(rec::kLabelSst, b);
          break;
        case CellKind::Bool:
        case CellKind::Error:
          CellHeader(b, r.index, c.column, c.style);
          // The last byte of the record tells an error code (1) from a truth value (0).
          b.push_back(c.kind == CellKind::Bool ? uint8_t(c.number != 0) : ErrorCode(c.text));
          b.push_back(c.kind == CellKind::Error);
          w_.Write(rec::kBoolErr, b);
          break;
        default:
          break;
      }
      ++i;
    }
  }

  // Each block is up to 32 ROW records, then those rows' cells, then a DBCELL that lets a reader
  // find them. The order matters, since the offsets are measured across it.
  void Cells() {
    for (size_t start = 0; start < s_.rows.size(); start += 32) {
      size_t end = std::min(s_.rows.size(), start + 32);
      size_t firstRowAt = out_.size();
      for (size_t i = start; i < end; ++i) RowRecord(s_.rows[i]);
      std::vector<uint32_t>& firstCell = firstCells_;
      firstCell.clear();
      for (size_t i = start; i < end; ++i) {
        firstCell.push_back(uint32_t(out_.size()));
        RowCells(s_.rows[i]);
        // Zero can serve as the mark because BOF already precedes any cell in the stream.
        if (out_.size() == firstCell.back()) firstCell.back() = 0;  // no cells
      }
      size_t dbAt = out_.size();
      dbCells_.push_back(dbAt);
      std::vector<uint8_t> b;
      // Distance back from this DBCELL to the block's first ROW record.
      U32(b, uint32_t(dbAt - firstRowAt));
      // Offsets to each row's first cell: the first from the second ROW record, the
      // others from the previous row's first cell.
      uint32_t previous = uint32_t(firstRowAt + 20);
      // With ROW records at 1000, 1020 and 1040 and cells from 1060, the first offset is 1060 -
      // 1020 = 40; if the next row's cells start at 1100, its offset is 1100 - 1060 = 40. A row
      // without cells writes 0 and leaves the reference point where it was.
      for (uint32_t at : firstCell) {
        if (at == 0) {
          U16(b, 0);
          continue;
        }
        U16(b, uint16_t(std::min<uint32_t>(at - previous, 0xFFFF)));
        previous = at;
      }
      w_.Write(rec::kDbCell, b);
    }
  }

  // Writes WINDOW2, then SCL and PANE where needed, then SELECTION, which must name the same
  // active pane as PANE.
  void View() {
    const SheetView& v = s_.view;
    std::vector<uint8_t> b;
    if (in_.extras && in_.extras->window2.data.size() >= 10) {
      b = in_.extras->window2.data;
    } else {
      ByteSink s(b);
      s.U16(0x00B6);
      s.U16(0);
      s.U16(0);
      s.U32(64);
      s.U16(0);
      s.U16(0);
      s.U32(0);
    }
    uint16_t flags = Load16(b.data());
    // Touches only the given bit, so other flags of a record that was read pass through.
    auto set = [&](uint16_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); };
    bool frozen = v.frozenRows > 0 || v.frozenColumns > 0;
    set(0x02, v.showGridLines);
    set(0x08, frozen);
    set(0x100, frozen);
    set(0x40, v.rightToLeft);
    set(0x200, in_.active);
    set(0x400, in_.active);
    set(0x800, v.pageBreakPreview);
    Store16(b.data(), flags);
    int32_t top = 0, left = 0;
    if (!v.firstVisible.empty() && ParseCellName(v.firstVisible, top, left)) {
      Store16(&b[2], uint16_t(top));
      Store16(&b[4], uint16_t(left));
    } else {
      Store16(&b[2], 0);
      Store16(&b[4], 0);
    }
    w_.Write(rec::kWindow2, b);
    // A zoom of 100 needs no record, and values outside 10 to 400 are left out. The zoom is stored
    // as a fraction, 75 as 75/100.
    if (v.zoom != 100 && v.zoom >= 10 && v.zoom <= 400) {
      std::vector<uint8_t> z;
      U16(z, uint16_t(v.zoom));
      U16(z, 100);
      w_.Write(rec::kScl, z);
    }
    // 3 is the top left pane, the only one when nothing is split.
    uint8_t pane = 3;
    if (frozen || v.splitX > 0 || v.splitY > 0) {
      // With two frozen rows the scrolling part starts at 0-based row 2, so the frozen counts
      // double as defaults. They stand if topLeftCell is missing or doesn't parse.
      int32_t tr = frozen ? v.frozenRows : 0, tc = frozen ? v.frozenColumns : 0;
      if (!v.topLeftCell.empty()) ParseCellName(v.topLeftCell, tr, tc);
      bool right = frozen ? v.frozenColumns > 0 : v.splitX > 0;
      bool below = frozen ? v.frozenRows > 0 : v.splitY > 0;
      // Derived from which splits exist: 0 is bottom right, 1 top right, 2 bottom left. A
      // recognised name in activePane overrides it.
      pane = right && below ? 0 : right ? 1 : below ? 2 : 3;
      if (v.activePane == "bottomRight") pane = 0;
      if (v.activePane == "topRight") pane = 1;
      if (v.activePane == "bottomLeft") pane = 2;
      if (v.activePane == "topLeft") pane = 3;
      std::vector<uint8_t> p;
      // For frozen panes this is a count of columns, otherwise the split's position.
      U16(p, uint16_t(frozen ? v.frozenColumns : std::lround(v.splitX)));
      U16(p, uint16_t(frozen ? v.frozenRows : std::lround(v.splitY)));
      U16(p, uint16_t(tr));
      U16(p, uint16_t(tc));
      p.push_back(pane);
      p.push_back(0);
      w_.Write(rec::kPane, p);
    }
    int32_t ar = 0, ac = 0;
    if (!v.activeCell.empty()) ParseCellName(v.activeCell, ar, ac);
    std::vector<std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>> refs;
    size_t at = 0;
    while (at < v.selection.size()) {
      size_t space = v.selection.find(' ', at);
      std::string piece =
          v.selection.substr(at, space == std::string::npos ? std::string::npos : space - at);
      // Advanced before the piece is parsed, so the continue statements below can't loop forever.
      // A double space yields an empty piece, which fails to parse and is skipped.
      at = space == std::string::npos ? v.selection.size() : space + 1;
      size_t colon = piece.find(':');
      int32_t r1, c1, r2, c2;
      if (!ParseCellName(piece.substr(0, colon), r1, c1)) continue;
      r2 = r1;
      c2 = c1;
      if (colon != std::string::npos && !ParseCellName(piece.substr(colon + 1), r2, c2)) continue;
      // Columns are stored in one byte and rows in two, so ranges beyond the sheet's limits are
      // dropped, not wrapped.
      if (r1 > 65535 || r2 > 65535 || c1 > 255 || c2 > 255) continue;
      refs.push_back({{r1, c1}, {r2, c2}});
    }
    if (refs.empty()) refs.push_back({{ar, ac}, {ar, ac}});
    if (ar > 65535 || ac > 255) ar = ac = 0;
    std::vector<uint8_t> sel;
    sel.push_back(pane);
    U16(sel, uint16_t(ar));
    U16(sel, uint16_t(ac));
    U16(sel, 0);
    // The count and the loop below share the limit of 1000, which keeps the body at 9 + 1000 * 6 =
    // 6009 bytes.
    U16(sel, uint16_t(std::min<size_t>(refs.size(), 1000)));
    for (size_t i = 0; i < refs.size() && i < 1000; ++i) {
      // Both rows come first, then both columns, hence the alternation between the two corners.
      U16(sel, uint16_t(refs[i].first.first));
      U16(sel, uint16_t(refs[i].second.first));
      sel.push_back(uint8_t(refs[i].first.second));
      sel.push_back(uint8_t(refs[i].second.second));
    }
    w_.Write(rec::kSelection, sel);
  }

  // 1026 ranges take 2 + 1026 * 8 = 8210 bytes, which still fits one BIFF8 record; more ranges
  // start another. Without merged cells nothing is written.
  void Merged() {
    const auto& m = s_.merged;
    for (size_t start = 0; start < m.size(); start += 1026) {
      size_t end = std::min(m.size(), start + 1026);
      std::vector<uint8_t> b;
      U16(b, uint16_t(end - start));
      for (size_t i = start; i < end; ++i) {
        U16(b, uint16_t(m[i].firstRow - 1));
        U16(b, uint16_t(m[i].lastRow - 1));
        U16(b, uint16_t(m[i].firstColumn - 1));
        U16(b, uint16_t(m[i].lastColumn - 1));
      }
      w_.Write(rec::kMergedCells, b);
    }
  }

  // w_ appends to this same vector, so out_.size() is always the position of the next record.
  std::vector<uint8_t>& out_;
  RecordWriter w_;
  const SheetWriteInput& in_;
  const SheetData& s_;
  std::vector<size_t> dbCells_;
  // Record bodies reused from cell to cell: writing a cell allocates nothing.
  std::vector<uint8_t> rowBody_, cellBody_, formulaBody_;
  std::vector<Cell> withBlanks_;  // a row with its blank runs as cells
  std::vector<uint32_t> rks_, firstCells_;
  size_t defColWidthAt_ = 0;
  size_t formulaAt_ = 0;
  size_t stringAt_ = 0;
};

}  // namespace

// Appends to what stream already holds. INDEX stores offsets from the start of this vector, so it
// must contain the Workbook stream from its first byte. input.sheet and input.prepared must be
// set.
void WriteWorksheet(std::vector<uint8_t>& stream, const SheetWriteInput& input) {
  Writer(stream, input).Run();
}

}  // namespace tally::sheet::xls
