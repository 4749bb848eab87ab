#pragma once
// The engine's in-memory model of a workbook: what the codecs read into and write from, and
// what the object model (Worksheet, Range) edits. Plain data; the few lookups live in model.cpp.
//
// Conventions: rows and columns are 1-based. Style indices point into the style table the
// workbook was read with (xlsx: cellXfs; xls: XF records), which the format extras keep as read.
// Formula texts are in A1 notation without the leading "=", with sheet names as
// 'My sheet'!A1 where a reference leaves the sheet.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/cell_text.h"
#include "spreadsheet/formula_ref.h"
#include "spreadsheet/page_setup.h"
#include "spreadsheet/range.h"
#include "spreadsheet/workbook.h"

namespace tally::sheet {

// Whatever a codec keeps of a file that the model does not hold: style tables, themes,
// drawings, records not understood. Each codec derives its own; the engine only clones them
// and tells them about row moves so anchors kept there can follow.
struct FormatExtras {
  virtual ~FormatExtras() = default;
  virtual std::unique_ptr<FormatExtras> Clone() const = 0;
  // Rows [at, at + count) were inserted; rows from `at` on moved down by count.
  virtual void RowsInserted(int32_t /*at*/, int32_t /*count*/) {}
  // Rows [first, first + count) were deleted; rows below moved up by count. What was kept
  // inside them goes with them.
  virtual void RowsDeleted(int32_t /*first*/, int32_t /*count*/) {}
  // Copy: what this sheet keeps inside `area` (notes, links, validations, conditional formats,
  // pictures), at its own positions, for a later PasteArea; nullptr when there is nothing.
  // The capture follows later row edits of its sheet through RowsInserted / RowsDeleted.
  virtual std::unique_ptr<FormatExtras> CaptureArea(const Area& /*area*/) const { return nullptr; }
  // Paste of a capture this codec made from a sheet of the same book: what this sheet kept
  // inside `to` is replaced by the capture moved from `from`'s top-left to `to`'s. A null
  // capture (nothing was kept in the copied area) only clears `to`.
  virtual void PasteArea(const FormatExtras* /*captured*/, const Area& /*from*/,
                         const Area& /*to*/) {}
  // Book level: the style a cell of `style` takes when a date or time is written into it,
  // as spreadsheets give a General cell a date format; nullopt keeps the style.
  enum class DateKind { Date, Time, DateTime };
  virtual std::optional<uint32_t> DateStyleFor(uint32_t /*style*/, DateKind /*kind*/) {
    return std::nullopt;
  }
};

// Owning pointer that deep-copies through FormatExtras::Clone, so models stay value types.
template <class T>
class ClonePtr {
 public:
  ClonePtr() = default;
  ClonePtr(std::unique_ptr<T> p) : p_(std::move(p)) {}
  ClonePtr(const ClonePtr& o) : p_(o.p_ ? Cast(o.p_->Clone()) : nullptr) {}
  ClonePtr(ClonePtr&&) noexcept = default;
  ClonePtr& operator=(const ClonePtr& o) {
    if (this != &o) p_ = o.p_ ? Cast(o.p_->Clone()) : nullptr;
    return *this;
  }
  ClonePtr& operator=(ClonePtr&&) noexcept = default;
  T* get() const { return p_.get(); }
  T* operator->() const { return p_.get(); }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  static std::unique_ptr<T> Cast(std::unique_ptr<FormatExtras> p) {
    return std::unique_ptr<T>(static_cast<T*>(p.release()));
  }
  std::unique_ptr<T> p_;
};

enum class CellKind : uint8_t { Empty, Number, Text, Bool, Error, Formula };

// One cell in 32 bytes: texts of up to 7 bytes and numbers held in place, longer texts and
// formulas shared with every copy of the cell.
struct Cell {
  // 1..16384, the widest format's columns; stored through StoredColumn, never wrapped.
  uint16_t column = 0;
  CellKind kind = CellKind::Empty;  // Empty with a style: a formatted blank
  // Formula only: the kind of its result (Number, Text, Bool, Error), the value itself in
  // number / text. Empty = no result (not calculated, or it cannot be); an empty-text result
  // is Text with "".
  CellKind result = CellKind::Empty;
  uint32_t style = 0;
  // Number; Bool as 0 / 1; a formula's number or bool result. A Text cell has no number:
  // there it holds the text's runs (RichOf / SetRich), so every value write drops them.
  double number = 0;
  CellText text;       // Text; Error as "#REF!"; a formula's text or error result
  FormulaRef formula;  // Formula only; shared by copies, never edited
};
static_assert(sizeof(Cell) <= 32, "cells are the bulk of a report's memory");

// A column as a cell holds it. Columns are worked out in int32 and narrowed here once:
// one outside 1..16384 is a fault of the caller (readers and edits refuse those first), and
// is refused rather than wrapped into another column.
uint16_t StoredColumn(int32_t column);

// Text with runs of their own fonts: 1 + an index into the codec's table of such texts in
// this book; 0 for plain text and for every kind but Text.
uint32_t RichOf(const Cell& cell);
// Gives a Text cell's text its runs (0: plain). On any other kind only 0 is taken, as a no-op.
void SetRich(Cell& cell, uint32_t rich);

// Empty cells of one style side by side, held as one entry: templates formatted over whole
// ranges hold millions of them. They are cells like any other to writers (CellsOf) and
// become real cells when one is written into (SheetData::CellAt).
struct BlankRun {
  int32_t first = 1, last = 1;  // columns, inclusive
  uint32_t style = 0;
  friend bool operator==(const BlankRun&, const BlankRun&) = default;
};

// A row's blank runs, sorted, apart from each other and from the row's cells. Most rows have
// none, so the list is held out of line and costs one pointer until a run comes. Reads go
// through List() (or the vector-like accessors); edits through Edit().
class BlankRuns {
 public:
  using value_type = BlankRun;
  using iterator = BlankRun*;
  using const_iterator = const BlankRun*;

  BlankRuns() noexcept = default;
  BlankRuns(std::vector<BlankRun> runs);  // none kept when `runs` is empty
  BlankRuns(const BlankRuns& o);
  BlankRuns(BlankRuns&&) noexcept = default;
  BlankRuns& operator=(const BlankRuns& o);
  BlankRuns& operator=(BlankRuns&&) noexcept = default;
  ~BlankRuns();

  // The runs; an empty list when there are none.
  const std::vector<BlankRun>& List() const noexcept;
  operator const std::vector<BlankRun>&() const noexcept { return List(); }
  // The list to change, made on first use.
  std::vector<BlankRun>& Edit();
  // Drops the list when it was emptied, else gives back room beyond its runs.
  void shrink_to_fit();

  bool empty() const noexcept { return !runs_ || runs_->empty(); }
  size_t size() const noexcept { return runs_ ? runs_->size() : 0; }
  size_t capacity() const noexcept { return runs_ ? runs_->capacity() : 0; }
  const BlankRun& operator[](size_t i) const { return (*runs_)[i]; }
  const BlankRun& front() const { return runs_->front(); }
  const BlankRun& back() const { return runs_->back(); }
  iterator begin() noexcept { return runs_ ? runs_->data() : nullptr; }
  iterator end() noexcept { return runs_ ? runs_->data() + runs_->size() : nullptr; }
  const_iterator begin() const noexcept { return runs_ ? runs_->data() : nullptr; }
  const_iterator end() const noexcept { return runs_ ? runs_->data() + runs_->size() : nullptr; }

  friend bool operator==(const BlankRuns& a, const BlankRuns& b) { return a.List() == b.List(); }
  friend bool operator==(const BlankRuns& a, const std::vector<BlankRun>& b) {
    return a.List() == b;
  }

 private:
  std::unique_ptr<std::vector<BlankRun>> runs_;
};

// A report holds hundreds of thousands of rows: the fields are ordered to leave no gaps.
struct RowData {
  int32_t index = 0;  // row number
  uint32_t style = 0;
  double height = 0;  // points; 0 = the sheet's default
  bool customHeight = false;
  bool hidden = false;
  bool hasStyle = false;  // style applies to the row's empty cells
  uint8_t outlineLevel = 0;
  bool collapsed = false;
  std::vector<Cell> cells;  // sorted by column, no duplicates
  BlankRuns blanks;
  bool HasCells() const { return !cells.empty() || !blanks.empty(); }
  // Columns of the first and last cell, blanks included (0 when there is none).
  int32_t FirstColumn() const;
  int32_t LastColumn() const;
};
static_assert(sizeof(RowData) <= 56, "a report holds hundreds of thousands of rows");

// The row's cells with its blank runs as cells, in column order: the row's own list when it
// has no runs, else `scratch` filled with them.
const std::vector<Cell>& CellsOf(const RowData& row, std::vector<Cell>& scratch);
// Adds empty cells of `style` at columns [first, last], free of cells and runs, after every
// run of the row (readers go left to right); joins the last run when they touch.
void AppendBlanks(RowData& row, int32_t first, int32_t last, uint32_t style);
// The runs' pieces inside columns [first, last]; TakeBlanks also takes them out of the row.
std::vector<BlankRun> BlanksIn(const RowData& row, int32_t first, int32_t last);
std::vector<BlankRun> TakeBlanks(RowData& row, int32_t first, int32_t last);
// Puts runs moved by `columnShift` into the row, whose columns there are free.
void PutBlanks(RowData& row, const std::vector<BlankRun>& runs, int32_t columnShift);
// Takes one column out of the row's runs: the style of the blank it held, nullopt when none.
std::optional<uint32_t> TakeBlank(RowData& row, int32_t column);

struct ColumnRange {
  int32_t first = 1, last = 1;  // inclusive
  double width = 0;             // characters; 0 = the sheet's default
  bool customWidth = false;
  bool hidden = false;
  uint32_t style = 0;
  uint8_t outlineLevel = 0;
  bool collapsed = false;
  friend bool operator==(const ColumnRange&, const ColumnRange&) = default;
};

struct SheetView {
  // Frozen panes: rows above and columns left of the split stay in place.
  int32_t frozenRows = 0, frozenColumns = 0;
  // Unfrozen split panes, as the file gives them (twips in xls, 1/20 pt in xlsx).
  double splitX = 0, splitY = 0;
  std::string topLeftCell;   // of the bottom-right pane, "" when none
  std::string activePane;    // "bottomRight", ... "" when none
  std::string activeCell;    // "" when none
  std::string selection;     // sqref, "" when none
  std::string firstVisible;  // top-left cell of the window, "" = A1
  bool tabSelected = false;
  bool showGridLines = true;
  bool rightToLeft = false;
  int32_t zoom = 100;
  bool pageBreakPreview = false;
};

enum class Visibility : uint8_t { Visible, Hidden, VeryHidden };

// Engine bookkeeping so row moves touch only the formulas they affect; codecs leave it alone.
struct FormulaIndex {
  struct Pos {
    int32_t row, column;
  };
  bool built = false;
  std::vector<Pos> reachingDown;  // formulas referring to rows below their own
  std::vector<Pos> otherSheets;   // formulas with a reference into another sheet
};

// The lowest row the sheet's merged areas reach, brought up to date over the areas appended
// since it was last asked, so a paste below every merge does not look at them. Edits that
// move or remove areas start it again (Reset).
struct MergedReach {
  size_t counted = 0;  // areas taken into account, from the list's start
  Area last;           // the last of them, to notice a list changed behind its back
  int32_t bottom = 0;
  void Reset() { *this = MergedReach{}; }
};

struct SheetData {
  std::string name;
  Visibility visibility = Visibility::Visible;
  std::vector<RowData> rows;         // sorted by index
  std::vector<ColumnRange> columns;  // sorted, not overlapping
  double defaultRowHeight = 15;      // points
  double defaultColumnWidth = 8.43;  // characters
  bool customDefaultRowHeight = false;
  std::vector<Area> merged;
  MergedReach mergedReach;
  sheet::PageSetup pageSetup;         // print area and print title rows included
  std::string printTitleColumns;      // "" or "$A:$B"
  std::vector<int32_t> rowBreaks;     // a break above each listed row, ascending
  std::vector<int32_t> columnBreaks;  // a break left of each listed column, ascending
  SheetView view;
  std::string tabColor;           // "" or ARGB hex
  ClonePtr<FormatExtras> extras;  // the codec's kept data of this sheet
  FormulaIndex formulaIndex;
  // Where the last edit's row lookup ended: fills write cell after cell in one row, so the
  // next lookup mostly asks for the same row or its neighbour. Checked before use.
  size_t rowHint = 0;

  // Lookups; rows and cells are created on demand by the *At forms.
  const RowData* FindRow(int32_t row) const;
  RowData* FindRow(int32_t row);
  RowData& RowAt(int32_t row);
  const Cell* FindCell(int32_t row, int32_t column) const;
  Cell* FindCell(int32_t row, int32_t column);
  Cell& CellAt(int32_t row, int32_t column);
  // The style of a cell or of a blank of a run (0 when there is neither).
  uint32_t StyleAt(int32_t row, int32_t column) const;
  // The lowest row a merged area reaches (0 when there is none).
  int32_t MergedBottom();
  // Last row / column holding a cell (0 when the sheet is empty).
  int32_t LastRow() const;
  int32_t LastColumn() const;
  // Width of one column (the default when no range covers it).
  double ColumnWidth(int32_t column) const;
  const ColumnRange* FindColumn(int32_t column) const;
  // Sets the width of one column, splitting ranges as needed.
  void SetColumnWidth(int32_t column, double width);
};

struct DefinedName {
  std::string name;
  int32_t localSheet = -1;  // 0-based sheet index, -1 for a workbook-wide name
  std::string formula;      // A1 notation, no leading "="
  bool hidden = false;
  std::string comment;
  friend bool operator==(const DefinedName&, const DefinedName&) = default;
};

struct BookData {
  FileFormat format = FileFormat::Xlsx;
  // Readers fill this; a Workbook takes the sheets over (leaving it empty) and hands them to
  // the writers as a list of its own.
  std::vector<std::unique_ptr<SheetData>> sheets;
  int32_t activeSheet = 0;  // 0-based
  int32_t firstVisibleTab = 0;
  bool date1904 = false;
  // Names other than print areas and print titles (those live in each sheet's page setup).
  std::vector<DefinedName> names;
  ClonePtr<FormatExtras> extras;  // style tables, theme, parts kept as read
  // Set by every edit of values, formulas or rows: formulas' cached results may be stale,
  // so writers leave them out and spreadsheet programs recalculate.
  bool valuesChanged = false;
  // The file asks spreadsheet programs to calculate it when opened (fullCalcOnLoad).
  bool calculateOnOpen = false;
  // What a reader changed to read the file safely (zip entries renamed), for tools to show.
  std::vector<std::string> warnings;
};

// Limits of each format.
int32_t MaxRowsOf(FileFormat format);
int32_t MaxColumnsOf(FileFormat format);

}  // namespace tally::sheet
