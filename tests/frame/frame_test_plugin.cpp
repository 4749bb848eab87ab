// A plug-in library made of the frame alone: the monthly or the summary deliverable's window
// without a confirm command (TALLY_TEST_PLUGIN_SUMMARY picks which). Tests load two of them
// into one process to see that each keeps its own frame.

#include <memory>

#include "frame/kq.h"
#include "frame/plugin_exports.h"
#include "frame/tallysheet_window.h"
#include "resources/message_table.h"

namespace {

#ifdef TALLY_TEST_PLUGIN_SUMMARY
constexpr const char* kProgId = "FrameTest.Sum";
constexpr auto kKind = tally::frame::DeliverableKind::Summary;
#else
constexpr const char* kProgId = "FrameTest.Month";
constexpr auto kKind = tally::frame::DeliverableKind::Monthly;
#endif

tally::frame::PluginModule& Module() {
  static tally::frame::PluginModule module([] {
    tally::frame::Deliverable deliverable;
    deliverable.kind = kKind;
    deliverable.progId = kProgId;
    if (kKind == tally::frame::DeliverableKind::Monthly) {
      deliverable.resourceKey = "Tallymonth";
      deliverable.messages = &tally::res::MonthlyMessages;
      deliverable.isLeaversTable = &tally::frame::MonthlyLeaversRule;
    } else {
      deliverable.resourceKey = "Tallysum";
      deliverable.messages = &tally::res::SummaryMessages;
      deliverable.isLeaversTable = &tally::frame::SummaryLeaversRule;
    }
    return deliverable;
  }());
  return module;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void TallyCreateObject(const char* progId,
                                                              std::shared_ptr<tally::Object>* out) {
  tally::frame::CreatePluginObject(progId, kProgId, &Module, out);
}

__attribute__((visibility("default"))) int DllRegisterServer() {
  return tally::frame::RegisterPlugin(kProgId, reinterpret_cast<const void*>(&DllRegisterServer));
}

__attribute__((visibility("default"))) int DllUnregisterServer() {
  return tally::frame::UnregisterPlugin(kProgId);
}

}  // extern "C"
