// Copy and paste of what a worksheet keeps inside a block of cells: conditional formats,
// validations, links, notes and pictures go where the cells go.

#include <algorithm>

#include "spreadsheet/xlsx/ranged_rules.h"
#include "spreadsheet/xlsx/sheet_drawing.h"
#include "spreadsheet/xlsx/sheet_notes.h"
#include "spreadsheet/xlsx/xlsx_extras.h"

namespace tally::sheet::xlsx {

std::unique_ptr<FormatExtras> SheetExtras::CaptureArea(const Area& area) const {
  if (opaque) return nullptr;
  auto capture = std::make_unique<SheetExtras>();
  std::vector<std::string> linkIds;
  capture->kept = CaptureRules(kept, area, &linkIds);
  for (const std::string& id : linkIds)
    for (const Relationship& r : rels)
      if (r.id == id) capture->rels.push_back(r);
  CaptureNotes(*this, area, *capture);
  CaptureDrawing(*this, area, *capture);
  if (capture->kept.empty() && capture->owned.empty()) return nullptr;
  return capture;
}

void SheetExtras::PasteArea(const FormatExtras* captured, const Area& from, const Area& to) {
  if (opaque) return;
  if (ClearRules(kept, to)) DropUnusedLinks(*this);
  ClearNotes(*this, to);
  const auto* capture = dynamic_cast<const SheetExtras*>(captured);
  if (!capture) return;
  const int32_t rows = to.firstRow - from.firstRow, columns = to.firstColumn - from.firstColumn;
  // Each pasted link gets a relationship of its own, as spreadsheets write them.
  auto linkId = [&](const std::string& id) -> std::string {
    for (const Relationship& r : capture->rels) {
      if (r.id != id) continue;
      Relationship added = r;
      added.id = NewRelId();
      rels.push_back(added);
      return added.id;
    }
    return "";
  };
  KeptElements rules;
  for (const auto& k : capture->kept)
    if (k.first != WorksheetElementOrder("drawing") &&
        k.first != WorksheetElementOrder("legacyDrawing"))
      rules.push_back(k);
  PasteRules(kept, rules, rows, columns, linkId);
  PasteNotes(*this, *capture, rows, columns);
  PasteDrawing(*this, *capture, rows, columns);
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace tally::sheet::xlsx
