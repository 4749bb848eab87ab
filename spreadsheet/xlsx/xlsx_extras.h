#pragma once
// What the .xlsx codec keeps of a file besides the model: every part it does not rebuild,
// byte for byte, and the pieces of each worksheet part the model does not hold.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "spreadsheet/model.h"
#include "spreadsheet/xlsx/kept_index.h"

namespace tally::sheet::xlsx {

struct Relationship {
  std::string id, type, target;  // target: resolved part name ("xl/drawings/drawing1.xml")
  bool external = false;         // target kept as written
};

struct KeptPart {
  std::string name;         // part name without leading "/"
  std::string contentType;  // its Override, "" when a Default covers it
  std::string data;
};

// Book level: the package as read.
struct BookExtras : FormatExtras {
  std::vector<KeptPart> parts;  // everything not rebuilt, in package order
  std::vector<std::pair<std::string, std::string>> defaults;  // extension -> content type
  std::string workbookPart = "xl/workbook.xml";
  std::string workbookXml;                 // as read; sheets, names, views rebuilt on write
  std::string workbookContentType;         // its Override (macro-enabled books differ)
  std::vector<std::string> richText;       // shared strings with runs, <si> as read
  std::vector<Relationship> workbookRels;  // other than worksheets, sharedStrings, calcChain
  std::vector<std::pair<std::string, std::string>> rootRels;  // none when empty: written anew
  std::string rootRelsXml;

  std::unique_ptr<FormatExtras> Clone() const override;
  std::optional<uint32_t> DateStyleFor(uint32_t style, DateKind kind) override;

  std::string stylesPart;  // name of the styles part ("" when the book has none)
  std::map<std::pair<uint32_t, int>, uint32_t> dateStyles;  // (style, kind) -> style added
};

// A part that belongs to one sheet (drawing, comments, legacy drawing, printer settings,
// table): written under a fresh name with its sheet, so a sheet copy gets its own.
struct OwnedPart {
  Relationship rel;  // from the sheet
  KeptPart part;
  std::string relsXml;   // the part's own relationships, kept as written ("" when none)
  std::string relsDir;   // folder its relative targets start from
  long lastShapeId = 0;  // largest shape id pastes gave out in it, 0 until they did
};

// Sheet level.
struct SheetExtras : FormatExtras {
  std::string rootAttributes;    // namespace declarations etc. of <worksheet>, as written
  std::string sheetPr;           // kept element, "" when none
  std::string sheetFormatAttrs;  // attributes of sheetFormatPr besides the model's
  bool hadDefaultColumnWidth = false;
  double readDefaultColumnWidth = 8.43;
  std::string printOptionsAttrs;                     // besides gridLines and centering
  std::string pageSetupAttrs;                        // besides the model's (r:id etc.)
  bool hasDpi = false;                               // the part gave horizontalDpi
  bool hasPageSetup = false, hasMargins = false;     // the part had these elements
  std::map<std::string, std::string> pageSetupRead;  // model attributes as the part gave them
  std::string headerFooter;  // the element with the model's texts replaced on write
  // Elements kept verbatim, with their schema position (the index in the worksheet's element
  // order), so they are written back where they stood.
  std::vector<std::pair<int, std::string>> kept;
  std::vector<Relationship> rels;  // relationships to shared or external targets
  std::vector<OwnedPart> owned;
  int32_t sheetId = 0;     // as read, 0 for new sheets
  bool opaque = false;     // a chart or dialog sheet: written back as read
  std::string opaqueType;  // its relationship type
  KeptPart opaquePart;

  std::unique_ptr<FormatExtras> Clone() const override;
  void RowsInserted(int32_t at, int32_t count) override;
  void RowsDeleted(int32_t first, int32_t count) override;
  std::unique_ptr<FormatExtras> CaptureArea(const Area& area) const override;
  void PasteArea(const FormatExtras* captured, const Area& from, const Area& to) override;

  // The owned part a kept element (<drawing>, <legacyDrawing>) points at; without an element,
  // the first owned part of that relationship kind; nullptr when there is none.
  OwnedPart* FindOwned(std::string_view kind, std::string_view element);
  const OwnedPart* FindOwned(std::string_view kind, std::string_view element) const;
  // A relationship id no relationship of the sheet uses yet.
  std::string NewRelId();
  int32_t lastRelNumber = 0;  // of the ids NewRelId gave, 0 until it did

  // Where the kept rules, links and notes stand, brought up to date with the texts.
  void IndexKept();
  KeptIndex index;
  // Kept items pastes looked at: what a paste below the others looks at is bounded by what
  // it adds, however many blocks came before (tests read it).
  uint64_t pasteVisits = 0;
  mutable CaptureMemo captureMemo;
  std::unique_ptr<SheetExtras> Capture(const Area& area) const;  // CaptureArea, unremembered
  // Sizes of the texts a capture reads (kept elements, relationships, owned parts).
  std::vector<size_t> CapturedSizes() const;
};

// Link relationships no kept link uses any more (their cells were deleted or pasted over) go.
void DropUnusedLinks(SheetExtras& sheet);

// Element order of a worksheet part (CT_Worksheet); index into this list is the position.
int WorksheetElementOrder(std::string_view localName);
inline constexpr int kOrderSheetData = 5;

}  // namespace tally::sheet::xlsx
