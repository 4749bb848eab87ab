#pragma once
// The Tallysum deliverable: its description and its one module.

#include "frame/kq.h"

namespace tally::summary {

inline constexpr const char* kProgId = "Tallysum.KQ";

frame::Deliverable SummaryDeliverable();

// The module-level state of the library: context, period settings, the window.
frame::PluginModule& Module();

}  // namespace tally::summary
