#pragma once
// A sheet's drawing records taken apart into objects and put together again, and what an
// object says about itself: where it is anchored, its object id, its pictures.

#include <cstdint>
#include <optional>
#include <vector>

#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {

// Moves the drawing records of body into x.drawing; false (body untouched) when they are not
// laid out as one drawing of objects that each start in a record of their own.
bool SplitDrawing(XlsSheetExtras& x);

// The sheet's records between the cells and the view, drawing included, for writing.
std::vector<KeptRecord> BodyWithDrawing(const XlsSheetExtras& x);

// The joined bytes of all MSODRAWING records of a list (a sheet's drawing as one stream).
std::vector<uint8_t> JoinedDrawing(const std::vector<KeptRecord>& records);
// Writes joined bytes back into the MSODRAWING records, each keeping its size.
void StoreJoinedDrawing(std::vector<KeptRecord>& records, const std::vector<uint8_t>& all);

// Where a shape sits: columns and rows 0-based, offsets in 1/1024 of a cell (rows 1/256).
struct ObjectAnchor {
  uint16_t flags = 0;  // 1: neither moves nor sizes with cells; 2: moves, keeps its size
  uint16_t col1 = 0, dx1 = 0, row1 = 0, dy1 = 0, col2 = 0, dx2 = 0, row2 = 0, dy2 = 0;
};
std::optional<ObjectAnchor> AnchorOf(const DrawingObject& o);
// Reads anchor and object id from the object's records into its fields.
void ReadObjectFacts(DrawingObject& o);
void SetAnchor(DrawingObject& o, const ObjectAnchor& a);

// The object id of the object's first OBJ record (what a NOTE names), -1 when it has none.
int32_t ObjectIdOf(const DrawingObject& o);
void SetObjectId(DrawingObject& o, uint16_t id);

// 1-based picture (BSE) indices the shapes of a list of records use, one entry per use.
std::vector<uint32_t> PicturesOf(const std::vector<KeptRecord>& records);

}  // namespace tally::sheet::xls
