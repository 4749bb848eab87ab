#pragma once
// Template files that no reader can open, each in the shape a user meets: empty, text, cut
// short, overwritten. Both generators must name the template in Model for every one.

#include <filesystem>
#include <string>
#include <vector>

#include "spreadsheet/codec.h"

namespace tally::testing {

struct DamagedTemplate {
  std::string name;       // for the test trace
  std::string extension;  // ".xlsx" or ".xls", matching what the bytes pretend to be
  std::string bytes;
  std::string reason;        // how the traditional-Chinese message gives the reason (its beginning)
  sheet::OpenStatus status;  // what the template copy or the reader reports
};

// Built from the two sample templates of one language.
std::vector<DamagedTemplate> DamagedTemplates(const std::filesystem::path& sampleXlsx,
                                              const std::filesystem::path& sampleXls);

}  // namespace tally::testing
