#pragma once
// The Tallysum form: the shared selection window with the summary's own steps
// (wage-type list, report title, the tree from the dictionary, its node statement and
// search) and its confirm command.

#include <memory>
#include <string>

#include "frame/plugin_module.h"
#include "frame/tallysheet_window.h"

namespace tally::summary {

class SummaryForm : public frame::frmTallysheet {
 public:
  explicit SummaryForm(frame::PluginModule& module);

  frame::TextBoxModel& TextTitle() { return TextBox("TextTitle"); }
  frame::ComboBoxModel& CmbWageType() { return ComboBox("CmbWageType"); }

 protected:
  void BeforeInitialise() override;
  void Initialise() override;
  void WriteSettings() override;
  std::string SettingsSection() const override;
  bool PeriodFollowsMonth() const override { return false; }
  std::string NodeStatementSuffix() const override;
  void DeepNodeClicked() override;
  std::string SearchStatement(const std::string& number, const std::string& name) const override;
  std::shared_ptr<hostkit::Auth> AuthForCall() override;
  void ExtendState(frame::WindowState& state) const override;

 private:
  std::string DefaultBoxTitle();
};

// The summary search statement: the number contained in EmpID, the name in Employee. The
// connection decides how a backslash stands in the patterns (db::QuoteLikeText).
std::string SummarySearchStatement(const std::string& personTable, const std::string& number,
                                   const std::string& name,
                                   const db::Connection* connection = nullptr);

// The report title the box shows at load: the stored Title, or HostTitle when it is empty.
std::string InitialTitle(const std::string& stored, const std::string& hostTitle);

}  // namespace tally::summary
