#pragma once
// What differs between the two deliverables (identity, messages, leavers' rule, window maker).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frame/plugin_context.h"
#include "resources/message_table.h"

namespace tally::frame {

class frmTallysheet;
class PluginModule;

// What differs between the deliverables; each plug-in library supplies one.
struct Deliverable {
  DeliverableKind kind = DeliverableKind::Monthly;
  std::string progId;       // "Tallymonth.KQ", "Tallysum.KQ"
  std::string resourceKey;  // LoadControlInfo's key: "Tallymonth", "Tallysum"
  // The deliverable's own message table in a language version.
  const res::MessageTable& (*messages)(int16_t language) = nullptr;
  // Leavers' table rule on the lowered varTable.
  bool (*isLeaversTable)(std::string_view loweredTable) = nullptr;
  // Makes the deliverable's window (once per module); it installs its confirm handler.
  std::function<std::shared_ptr<frmTallysheet>(PluginModule&)> makeWindow;
};

bool MonthlyLeaversRule(std::string_view loweredTable);  // the whole text is "dimattenresult"
bool SummaryLeaversRule(std::string_view loweredTable);  // it begins with "dim"

}  // namespace tally::frame
