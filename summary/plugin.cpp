#include "summary/plugin.h"

#include <memory>
#include <string>
#include <vector>

#include "summary/confirm_command.h"
#include "summary/mod_tallysheet.h"
#include "summary/summary_window.h"

namespace tally::summary {

frame::Deliverable SummaryDeliverable() {
  frame::Deliverable deliverable;
  deliverable.kind = frame::DeliverableKind::Summary;
  deliverable.progId = kProgId;
  deliverable.resourceKey = "Tallysum";
  deliverable.messages = &res::SummaryMessages;
  deliverable.isLeaversTable = &frame::SummaryLeaversRule;
  deliverable.makeWindow = [](frame::PluginModule& module) {
    auto window = std::make_shared<frmTallysheet>(module);
    frmTallysheet* self = window.get();
    window->SetConfirmHandler([self](frame::frmTallysheet& shown) {
      ConfirmSummaryExport(
          shown, [self](const SummaryPeriod& period, std::vector<std::string>& employeeIds,
                        frame::ProgressBar& bar, const std::string& templatePath,
                        const std::string& outputPath, const std::string& tableName,
                        const std::string& condition) {
            modTallysheet& generator = self->Report();
            generator.Period() = period;
            const int16_t rows = generator.GenerateSummaryReport(employeeIds, bar, templatePath,
                                                                 outputPath, tableName, condition);
            return SummaryRunResult{rows, generator.StatusText(), generator.ReportPath()};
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
