#pragma once
// The cell ranges kept records name (conditional formats, validations, links, notes), read,
// moved by row edits, cut to an area and written back. Rows and columns 0-based.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "spreadsheet/range.h"
#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {

// A row edit: count > 0 inserts count rows before `at`, count < 0 deletes from `at`.
struct RowShift {
  int32_t at;
  int32_t count;
};

struct Ref8 {
  int32_t r1, r2, c1, c2;
  friend bool operator==(const Ref8&, const Ref8&) = default;
};

// New first and last row of a row span; nullopt when the edit deleted all of it.
std::optional<std::pair<int32_t, int32_t>> ShiftRows(int32_t r1, int32_t r2, const RowShift& e);

// An engine area (1-based) as a Ref8, and the part of a Ref8 inside it.
Ref8 RefOf(const Area& a);
std::optional<Ref8> Intersect(const Ref8& a, const Ref8& b);
// What of a is left outside b: up to four pieces.
std::vector<Ref8> Subtract(const Ref8& a, const Ref8& b);
bool Contains(const Ref8& a, int32_t row, int32_t col);
// One Ref8U (first row, last row, first column, last column; 16 bits each) at p.
Ref8 LoadRef(const uint8_t* p);
void StoreRef(uint8_t* p, const Ref8& r);

// A count-prefixed list of Ref8U (rows 16-bit, columns 16-bit) at `at`; nullopt when the data
// does not hold it.
std::optional<std::vector<Ref8>> ReadSqref(const std::vector<uint8_t>& d, size_t at);
// Replaces the list at `at` by refs.
void WriteSqref(std::vector<uint8_t>& d, size_t at, const std::vector<Ref8>& refs);

// A DV record's two formulas (byte spans) and where its list of ranges starts.
struct DvLayout {
  std::pair<size_t, size_t> formulas[2];
  size_t sqref;
};
// nullopt when the record is not a DV without CONTINUE breaks, or does not hold the layout.
std::optional<DvLayout> ReadDvLayout(const KeptRecord& k);

// Where the list of ranges of a CONDFMT or DV record starts; nullopt when not understood.
std::optional<size_t> SqrefAt(const KeptRecord& k);
// After changing a CONDFMT's list: its bounding range follows.
void UpdateBounds(KeptRecord& condFmt);

}  // namespace tally::sheet::xls
