// The Tallymonth library's entry: the module state of the deliverable, the factory of
// Tallymonth.KQ and the self-registration.

#include <memory>
#include <string>
#include <vector>

#include "frame/kq.h"
#include "frame/plugin_exports.h"
#include "frame/tallysheet_window.h"
#include "frame/window_layout.h"
#include "monthly/monthly_generator.h"
#include "monthly/plugin/confirm_command.h"
#include "resources/message_table.h"

namespace {

constexpr const char* kProgId = "Tallymonth.KQ";

tally::frame::Deliverable MonthlyDeliverable() {
  tally::frame::Deliverable deliverable;
  deliverable.kind = tally::frame::DeliverableKind::Monthly;
  deliverable.progId = kProgId;
  deliverable.resourceKey = "Tallymonth";
  deliverable.messages = &tally::res::MonthlyMessages;
  deliverable.isLeaversTable = &tally::frame::MonthlyLeaversRule;
  deliverable.makeWindow = [](tally::frame::PluginModule& module) {
    auto window =
        std::make_shared<tally::frame::frmTallysheet>(module, tally::frame::MonthlyLayout());
    // The confirm command owns the generator; each run gets the period as a value.
    auto generator = std::make_shared<tally::monthly::MonthlyGenerator>(module.Context());
    window->SetConfirmHandler([generator](tally::frame::frmTallysheet& form) {
      tally::monthly::ConfirmMonthlyReport(
          form,
          [&generator = *generator](const tally::monthly::MonthlyPeriod& period,
                                    const std::vector<std::string>& ids,
                                    tally::frame::ProgressBar& bar, const std::string& templatePath,
                                    const std::string& outputPath, const std::string& table) {
            return generator.GenerateMonthlyReport(period, ids, bar, templatePath, outputPath,
                                                   table);
          });
    });
    return window;
  };
  return deliverable;
}

// The module is built on first use. MonthlyDeliverable() only stores its lambdas and calls none of
// them, so building the module never re-enters this function, which C++ forbids during a static's
// initialisation.
tally::frame::PluginModule& Module() {
  static tally::frame::PluginModule module(MonthlyDeliverable());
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
