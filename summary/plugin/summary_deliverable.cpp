#include "summary/plugin/summary_deliverable.h"

#include <memory>
#include <string>
#include <vector>

#include "summary/plugin/confirm_command.h"
#include "summary/plugin/summary_form.h"
#include "summary/summary_generator.h"

namespace tally::summary {

frame::Deliverable SummaryDeliverable() {
  frame::Deliverable deliverable;
  deliverable.kind = frame::DeliverableKind::Summary;
  deliverable.progId = kProgId;
  deliverable.resourceKey = "Tallysum";
  deliverable.messages = &res::SummaryMessages;
  deliverable.isLeaversTable = &frame::SummaryLeaversRule;
  deliverable.makeWindow = [](frame::PluginModule& module) {
    auto window = std::make_shared<SummaryForm>(module);
    // The confirm command owns the generator; each run gets the period as a value.
    auto generator = std::make_shared<SummaryGenerator>(module.Context());
    window->SetConfirmHandler([generator](frame::frmTallysheet& shown) {
      ConfirmSummaryExport(
          shown,
          [&generator = *generator](const SummaryPeriod& period,
                                    std::vector<std::string>& employeeIds, frame::ProgressBar& bar,
                                    const std::string& templatePath, const std::string& outputPath,
                                    const std::string& tableName, const std::string& condition) {
            return generator.GenerateSummaryReport(period, employeeIds, bar, templatePath,
                                                   outputPath, tableName, condition);
          });
    });
    return std::static_pointer_cast<frame::frmTallysheet>(window);
  };
  return deliverable;
}

frame::PluginModule& Module() {
  static frame::PluginModule module(SummaryDeliverable());
  return module;
}

}  // namespace tally::summary
