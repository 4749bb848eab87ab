// Copy and paste of what a worksheet keeps inside a block of cells: conditional formats,
// validations, links, notes and pictures go where the cells go.

#include <algorithm>

#include "spreadsheet/xlsx/ranged_rules.h"
#include "spreadsheet/xlsx/sheet_drawing.h"
#include "spreadsheet/xlsx/sheet_notes.h"
#include "spreadsheet/xlsx/xlsx_extras.h"

namespace tally::sheet::xlsx {

std::vector<size_t> SheetExtras::CapturedSizes() const {
  std::vector<size_t> sizes{kept.size(), rels.size(), owned.size()};
  for (const auto& k : kept) sizes.push_back(k.second.size());
  for (const OwnedPart& o : owned) {
    sizes.push_back(o.part.data.size());
    sizes.push_back(o.relsXml.size());
  }
  return sizes;
}

std::unique_ptr<FormatExtras> SheetExtras::CaptureArea(const Area& area) const {
  if (opaque) return nullptr;
  std::vector<size_t> sizes = CapturedSizes();
  CaptureMemo& memo = captureMemo;
  if (memo.made && memo.area == area && memo.sizes == sizes)
    return memo.capture ? memo.capture->Clone() : nullptr;
  memo.Reset();
  auto capture = Capture(area);
  memo.made = true;
  memo.area = area;
  memo.sizes = std::move(sizes);
  if (capture) memo.capture = capture->Clone();
  return capture;
}

std::unique_ptr<SheetExtras> SheetExtras::Capture(const Area& area) const {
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

void SheetExtras::IndexKept() {
  bool fresh = index.valid && index.sizes.size() == kept.size();
  for (size_t e = 0; fresh && e < kept.size(); ++e) fresh = index.sizes[e] == kept[e].second.size();
  if (fresh) return;
  index.Reset();
  for (const auto& [order, xml] : kept)
    if (order == WorksheetElementOrder("conditionalFormatting") ||
        order == WorksheetElementOrder("dataValidations") ||
        order == WorksheetElementOrder("hyperlinks"))
      index.items += CoverRefs(xml, 0, index.bands);
  if (const OwnedPart* comments = FindOwned("comments", ""))
    index.items += CoverRefs(comments->part.data, 0, index.bands);
  IndexRules(kept, index);
  for (const auto& k : kept) index.sizes.push_back(k.second.size());
  index.valid = true;
}

void SheetExtras::PasteArea(const FormatExtras* captured, const Area& from, const Area& to) {
  if (opaque) return;
  captureMemo.Reset();
  IndexKept();
  ++pasteVisits;
  // Only a paste onto rows some kept item covers has anything of the sheet's to take away.
  if (index.bands.Meets(to.firstRow, to.lastRow)) {
    pasteVisits += index.items;
    if (ClearRules(kept, to)) DropUnusedLinks(*this);
    ClearNotes(*this, to);
    index.valid = false;
  }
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
  std::vector<Area> covered;
  if (!rules.empty()) {
    IndexKept();
    if (!AppendRules(kept, index, rules, rows, columns, linkId, &covered, &pasteVisits)) {
      pasteVisits += index.items;
      PasteRules(kept, rules, rows, columns, linkId);
      index.valid = false;
    }
  }
  PasteNotes(*this, *capture, rows, columns);
  PasteDrawing(*this, *capture, rows, columns);
  auto byOrder = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(kept.begin(), kept.end(), byOrder)) {
    std::stable_sort(kept.begin(), kept.end(), byOrder);
    index.valid = false;
  }
  if (!index.valid) return;
  for (const Area& a : covered) index.bands.Cover(a.firstRow, a.lastRow);
  if (const OwnedPart* notes = capture->FindOwned("comments", ""))
    index.items += CoverRefs(notes->part.data, rows, index.bands);
  index.items += covered.size();
}

}  // namespace tally::sheet::xlsx
