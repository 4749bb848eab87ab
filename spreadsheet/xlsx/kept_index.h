#pragma once
// Where a worksheet's kept rules, links and notes stand, so that a paste below them looks at
// what it adds and the rows it lands on, never at what earlier pastes added. The index is
// bookkeeping over SheetExtras' texts: rebuilt from them when they changed other than by a
// paste it saw, never copied with them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <string_view>

#include "spreadsheet/model.h"
#include "spreadsheet/range.h"
#include "spreadsheet/row_bands.h"

namespace pugi {
class xml_document;
}

namespace tally::sheet::xlsx {

// Covers the rows of every ref="..." and sqref="..." list in the text, moved down by `rows`;
// a list that is no cell area (whole columns, unreadable) covers every row. Gives the number
// of areas seen.
size_t CoverRefs(std::string_view text, int32_t rows, RowBands& bands);

// One conditional format or validation whose area list may grow at its end.
struct IndexedRule {
  bool validation = false;
  size_t entry = 0;        // index into SheetExtras::kept
  size_t valueAt = 0;      // where its sqref value starts in that entry's text
  size_t valueLength = 0;  // the value's length
  size_t lastAt = 0;       // where the value's last piece starts, from valueAt
  Area anchor;             // the list's first area (formulas count from its top-left)
  int32_t minColumn = 0;   // leftmost column of the list
  // The rule with its list cut to its anchor, for comparisons; shared by the index's copies.
  std::shared_ptr<const pugi::xml_document> probe;
};

struct KeptIndex {
  KeptIndex() = default;
  // A copy indexes other texts: it starts empty and is built when first asked.
  KeptIndex(const KeptIndex&) {}
  KeptIndex& operator=(const KeptIndex&) {
    Reset();
    return *this;
  }

  void Reset() {
    valid = false;
    rulesUsable = false;
    bands.Clear();
    rules.clear();
    sizes.clear();
    items = 0;
    relIds.clear();
    relCount = kNoCount;
  }

  bool valid = false;
  bool rulesUsable = false;  // every rule of the sheet is in `rules`
  RowBands bands;
  std::vector<IndexedRule> rules;
  std::vector<size_t> sizes;  // length of each kept text when last indexed
  size_t items = 0;           // areas, links and notes the sheet keeps, as last indexed

  // Relationship ids the sheet uses, for new ones; rebuilt when the lists grew otherwise.
  static constexpr size_t kNoCount = static_cast<size_t>(-1);
  std::unordered_set<std::string> relIds;
  size_t relCount = kNoCount;  // relationships and owned parts when relIds was right
};

// The last capture a sheet made, kept with the area and the sizes of the texts it came from:
// every report block is copied from the same template block, and a clone costs far less than
// reading the parts again. Row edits and pastes into the sheet forget it.
struct CaptureMemo {
  CaptureMemo() = default;
  CaptureMemo(const CaptureMemo&) {}
  CaptureMemo& operator=(const CaptureMemo&) {
    Reset();
    return *this;
  }
  void Reset() {
    made = false;
    capture.reset();
    sizes.clear();
  }

  bool made = false;
  Area area;
  std::vector<size_t> sizes;
  std::unique_ptr<FormatExtras> capture;  // null when the area held nothing
};

}  // namespace tally::sheet::xlsx
