#include "frame/deliverable.h"

namespace tally::frame {

bool MonthlyLeaversRule(std::string_view loweredTable) {
  return loweredTable == "dimattenresult";
}

bool SummaryLeaversRule(std::string_view loweredTable) {
  return loweredTable.substr(0, 3) == "dim";
}

}  // namespace tally::frame
