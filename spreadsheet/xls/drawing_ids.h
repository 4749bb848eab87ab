#pragma once
// Drawings (pictures, note boxes, charts) carry a drawing id and shape ids registered in the
// workbook's drawing group. Sheets gain and lose shapes as rows and blocks are copied, and
// copied sheets start with their original's ids; on writing, every sheet's drawing is
// numbered afresh in sheet order and the group's table of id clusters rebuilt to match.

#include <cstdint>
#include <map>
#include <vector>

#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {

class DrawingIds {
 public:
  // group: the MSODRAWINGGROUP record of the globals (null when the workbook has none).
  explicit DrawingIds(const KeptRecord* group);

  // The drawing id of a sheet's records (0 when they hold no drawing).
  static uint32_t DrawingOf(const std::vector<KeptRecord>& body);
  // Gives one sheet's drawing records the next drawing id and shape ids of clusters of its
  // own; false (records untouched) when the group or the records are not as expected.
  bool Number(std::vector<KeptRecord>& body);

  bool Valid() const { return valid_; }
  // The drawing group with the numbered drawings registered and each picture's use count
  // changed by `uses` (1-based picture index -> uses added, negative for uses dropped).
  std::vector<uint8_t> Group(const std::map<uint32_t, int64_t>& uses) const;

 private:
  struct Cluster {
    uint32_t drawing, used;
  };
  std::vector<uint8_t> group_;
  size_t fdgg_ = 0;  // offset of the FDGG record header in group_
  bool valid_ = false;
  uint32_t lastDrawing_ = 0;
  std::vector<Cluster> clusters_;  // cluster k + 1 holds ids (k + 1) * 1024 ...
  uint32_t shapes_ = 0, drawings_ = 0, spidMax_ = 0;
};

}  // namespace tally::sheet::xls
