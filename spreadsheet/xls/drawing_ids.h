#pragma once
// Drawings (pictures, comment boxes, charts) carry a drawing id and shape ids registered in the
// workbook's drawing group. A copied sheet keeps the records of its original, ids included;
// before writing, each copy gets ids of its own so no two sheets share them.

#include <cstdint>
#include <vector>

#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {

class DrawingIds {
 public:
  // group: the MSODRAWINGGROUP record of the globals (null when the workbook has none).
  explicit DrawingIds(const KeptRecord* group);

  // The drawing id of a sheet's kept records (0 when they hold no drawing).
  static uint32_t DrawingOf(const std::vector<KeptRecord>& body);
  // Rewrites body with a new drawing id and new shape ids; false (body untouched) when the
  // drawing records are not laid out as expected.
  bool Renumber(std::vector<KeptRecord>& body);

  bool Changed() const { return changed_; }
  // The drawing group with the new drawings registered.
  const std::vector<uint8_t>& Group() const { return group_; }

 private:
  std::vector<uint8_t> group_;
  size_t fdgg_ = 0;  // offset of the FDGG block record header in group_
  bool valid_ = false;
  bool changed_ = false;
};

}  // namespace tally::sheet::xls
