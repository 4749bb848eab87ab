#pragma once
// Conditional formats, data validations and hyperlinks among a worksheet's kept elements:
// they cover lists of areas, so copying, pasting and row edits work on those lists.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/formula/shift.h"
#include "spreadsheet/range.h"
#include "spreadsheet/xlsx/kept_index.h"

namespace tally::sheet::xlsx {

// (schema position, element XML) as SheetExtras keeps them.
using KeptElements = std::vector<std::pair<int, std::string>>;

// Rules follow the edit with their formulas; those wholly in deleted rows go.
void ShiftRules(KeptElements& kept, const formula::RowEdit& edit);

// The rules and links inside the area, clipped to it; the relationship ids the links use
// are added to relIds.
KeptElements CaptureRules(const KeptElements& kept, const Area& area,
                          std::vector<std::string>* relIds);

// Rules no longer cover the area; links in it go (true when one did).
bool ClearRules(KeptElements& kept, const Area& area);

// Captured rules and links moved by (rows, columns) join the sheet's: a rule equal to one
// the sheet has adds its areas to that one. newLinkId gives a link's relationship id on
// this sheet for its id in the capture ("" drops the link).
void PasteRules(KeptElements& kept, const KeptElements& captured, int32_t rows, int32_t columns,
                const std::function<std::string(const std::string&)>& newLinkId);

// The sheet's rules with where their lists stand in the texts; index.rulesUsable is false
// when some rule cannot be indexed (its text is no XML, its list holds whole columns).
void IndexRules(const KeptElements& kept, KeptIndex& index);

// PasteRules for a paste whose captured rules each join a rule of the sheet at the end of
// its list, and whose links go at the end of the sheet's list: the texts change in place,
// the areas added go to *covered and the rules compared to *visits. False, with nothing
// changed, when some item does not go that way.
bool AppendRules(KeptElements& kept, KeptIndex& index, const KeptElements& captured, int32_t rows,
                 int32_t columns, const std::function<std::string(const std::string&)>& newLinkId,
                 std::vector<Area>* covered, uint64_t* visits);

// Relationship ids the kept links use.
std::vector<std::string> LinkRelIds(const KeptElements& kept);

}  // namespace tally::sheet::xlsx
