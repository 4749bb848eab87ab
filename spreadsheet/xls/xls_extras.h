#pragma once
// What the .xls codec keeps of a workbook beyond the engine's model: the style tables and
// other globals as read, the link tables formulas refer to, per sheet the records the model
// does not hold (drawings, notes, conditional formats, protection...).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "spreadsheet/model.h"
#include "spreadsheet/row_bands.h"
#include "spreadsheet/xls/compound_file.h"

namespace tally::sheet::xls {

struct KeptRecord {
  uint16_t type = 0;
  std::vector<uint8_t> data;
  std::vector<uint32_t> breaks;  // CONTINUE boundaries as read
};

struct ExternSheetEntry {
  uint16_t supBook = 0;
  uint16_t first = 0, last = 0;  // sheet indices in that SUPBOOK; 0xFFFE/0xFFFF special
};

// One SUPBOOK with the EXTERNNAME, XCT and CRN records that follow it.
struct SupBook {
  KeptRecord record;
  std::vector<KeptRecord> followers;
  std::vector<std::string> externNames;  // decoded EXTERNNAME texts, 1-based in formulas
  bool internal = false;                 // this workbook's own sheets
  bool addIn = false;
  std::vector<std::string> sheetNames;  // external books
  std::string fileName;                 // external books
};

struct TokenBytes {
  std::vector<uint8_t> tokens, extra;
  // Tokens the decoder could not read, kept for the one cell (0-based) they belong to: moved
  // elsewhere they would refer to the wrong cells.
  bool pinned = false;
  int32_t row = 0, column = 0;
};

struct XlsBookExtras final : FormatExtras {
  std::unique_ptr<FormatExtras> Clone() const override {
    return std::make_unique<XlsBookExtras>(*this);
  }
  // A General cell given a date gets a copy of its XF with a built-in date format.
  std::optional<uint32_t> DateStyleFor(uint32_t style, DateKind kind) override;
  // The XF written for cells the model holds without a style.
  uint16_t DefaultCellXf() const;

  // Every globals record between BOF and EOF as read, BOF included.
  std::vector<KeptRecord> globals;
  std::vector<SupBook> supBooks;
  std::vector<ExternSheetEntry> externSheets;
  // Sheet names in BOUNDSHEET order as read: the sheet indices the kept tables use.
  std::vector<std::string> originalSheets;
  // NAME records as read (their order is the index charts and kept records use).
  struct NameRecord {
    std::string name;  // "_xlnm.Print_Area" for built-in names
    int32_t localSheet = -1;
    KeptRecord record;
    bool raw = false;  // formula not understood: written back as read
  };
  std::vector<NameRecord> names;
  // The container's other streams and storages (document properties, pivot caches, macros,
  // embedded objects), kept as they were.
  std::vector<CompoundItem> streams;
  // Token streams of formulas as read, by their text: an untouched formula is written back
  // byte for byte.
  std::unordered_map<std::string, TokenBytes> formulaTokens;
  // Uses of each picture (1-based BSE index) by the sheets' shapes as read: the drawing
  // group's reference counts change by what the written sheets add or drop.
  std::map<uint32_t, int64_t> pictureUses;
  uint16_t codePage = 1200;
  std::map<std::pair<uint32_t, int>, uint32_t> dateStyles;  // (XF, kind) -> XF added
};

// One drawing object (picture, note box, chart, shape): the MSODRAWING records holding its
// shape and the records that belong to it (OBJ, text box, TXO, chart substream), as read.
struct DrawingObject {
  std::vector<KeptRecord> records;
  // Read from the records once; SetAnchor / SetObjectId keep both in step.
  bool anchored = false;
  uint16_t anchor[9] = {};  // client anchor: flags, col, dx, row, dy of both corners
  int32_t id = -1;          // object id of the first OBJ record
};

// A sheet's drawing taken apart into its objects, so they can be copied, moved and removed.
struct SheetDrawing {
  bool present = false;
  std::vector<uint8_t> head;  // drawing, shape-group headers and the group's own shape
  size_t groupAt = 0;         // offset of the shape group's header in head
  std::vector<DrawingObject> objects;
  std::vector<uint8_t> trailer;  // records after the shape group (connector rules...)
};

// Stands in body where the drawing's records go, so edits of body keep their order.
inline constexpr uint16_t kDrawingPlace = 0xFFFE;

// Where a sheet's kept records stand, so that a paste below them looks at what it adds only.
// Bookkeeping: rebuilt when the lists changed other than by a paste it saw, never copied.
struct XlsKeptIndex {
  XlsKeptIndex() = default;
  XlsKeptIndex(const XlsKeptIndex&) {}
  XlsKeptIndex& operator=(const XlsKeptIndex&) {
    *this = XlsKeptIndex{};
    return *this;
  }
  XlsKeptIndex& operator=(XlsKeptIndex&&) = default;
  bool valid = false;
  RowBands bands;  // 0-based rows of notes, links, rule ranges, objects' top-left cells
  size_t items = 0;
  size_t bodySize = 0, tailSize = 0, objectCount = 0;  // when last indexed
  int32_t maxId = 0;                                   // largest object or note id
  int linkList = -1;                                   // 0 tail, 1 body: where links stand
  size_t linkEnd = 0;                                  // just after the last of them
  // The first rule of each kind with room for more ranges: (0 tail / 1 body, index).
  std::map<std::vector<uint8_t>, std::pair<int, size_t>> openRules;
};

struct XlsSheetExtras final : FormatExtras {
  std::unique_ptr<FormatExtras> Clone() const override {
    return std::make_unique<XlsSheetExtras>(*this);
  }
  void RowsInserted(int32_t at, int32_t count) override;
  void RowsDeleted(int32_t first, int32_t count) override;
  std::unique_ptr<FormatExtras> CaptureArea(const Area& area) const override;
  void PasteArea(const FormatExtras* captured, const Area& from, const Area& to) override;

  int32_t originalIndex = -1;         // position in the file it was read from
  uint8_t sheetType = 0;              // BOUNDSHEET type: 0 worksheet, else kept whole
  std::vector<uint8_t> rawSubstream;  // chart and macro sheets: BOF..EOF as read
  // Worksheet records the model does not hold, by where they stand.
  std::vector<KeptRecord> head;  // before the cell table
  std::vector<KeptRecord> body;  // between the cells and WINDOW2: drawings, notes, charts
  std::vector<KeptRecord> tail;  // after the view records
  // The drawing, when its layout is understood; else its records stay in body as read.
  SheetDrawing drawing;
  // Records the model holds only in part; written back with the model's values patched in.
  KeptRecord setup, wsBool, window2;
  XlsKeptIndex index;
  // Kept records pastes looked at: bounded by what a paste adds when it lands below the
  // others, however many blocks came before (tests read it).
  uint64_t pasteVisits = 0;
};

}  // namespace tally::sheet::xls
