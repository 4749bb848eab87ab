#pragma once
// frmTallysheet: the selection window of a deliverable. The logic works on the control
// models of controls.h; a Qt view (tallysheet_view.h) mirrors them when a QApplication
// runs. Scripted runs and tests drive the same logic, with or without the view.
//
// The monthly window's behaviour is the default; the summary window derives from this
// class and overrides the hooks (initialisation, unload, node statement, search, state).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/error.h"
#include "automation/object.h"
#include "frame/controls.h"
#include "frame/period.h"
#include "frame/plugin_context.h"
#include "frame/window_driver.h"
#include "frame/window_layout.h"
#include "hostkit/components.h"
#include "hostkit/control_interfaces.h"

namespace tally::frame {

class PluginModule;
class TallysheetView;

class frmTallysheet : public Object, public hostkit::ControlHost, public WindowDriver {
 public:
  frmTallysheet(PluginModule& module, WindowLayout layout);
  ~frmTallysheet() override;

  // ShowA's last part: loads the window when it is not loaded (load sequence and
  // initialisation), else brings it forward. Load failures propagate to the caller.
  void Show();
  // Unload: settings written (a failure shown in a message box), objects released, the view
  // closed. The window object itself stays: a later Show loads it afresh.
  void Unload();

  PluginContext& Context();
  const PluginContext& Context() const;
  PluginModule& Module() { return module_; }
  const WindowLayout& Layout() const { return layout_; }
  Dialogs& UserDialogs();
  // Message 101, the title of the boxes; the deliverable's name when the table cannot give
  // it, so that no box goes out without a title.
  std::string BoxTitle() const;

  // Controls by name, as designed. Error 730 (control not found) for a name the window
  // lacks or of another kind.
  Control& ControlByName(const std::string& name);
  const Control& ControlByName(const std::string& name) const;
  TextBoxModel& TextBox(const std::string& name);
  ComboBoxModel& ComboBox(const std::string& name);
  bool HasControl(const std::string& name) const;

  TextBoxModel& TxtYear() { return TextBox("TxtYear"); }
  TextBoxModel& TxtMonth() { return TextBox("TxtMonth"); }
  SpinnerModel& UDYear();
  SpinnerModel& UDMonth();
  DatePickerModel& dtpBeginDate();  // monthly window only
  DatePickerModel& dtpEndDate();
  TreeModel& tvwGroup();
  ListModel& lstEmpInfo();
  TextBoxModel& TxtEmpID() { return TextBox("TxtEmpID"); }
  TextBoxModel& TxtEmployee() { return TextBox("TxtEmployee"); }
  StatusBarModel& StatusBar();
  ProgressModel& ProgressBar();

  const std::string& NodeCondition() const { return nodeCondition_; }
  void SetNodeCondition(std::string condition) { nodeCondition_ = std::move(condition); }
  // The first status-bar panel.
  std::string StatusText() const override;
  void SetStatusText(const std::string& text);

  // The window's Sharekit.ClassModule (created at load) and Gatekit.Auth (monthly).
  std::shared_ptr<hostkit::ClassModule> ClassModule() const { return classModule_; }
  std::shared_ptr<hostkit::Auth> Auth() const { return auth_; }

  // The deliverable's confirm command, run by CmdConfirm.
  void SetConfirmHandler(std::function<void(frmTallysheet&)> handler) {
    confirmHandler_ = std::move(handler);
  }
  // The confirm command reports each generator call here (scripted runs listen).
  void NotifyReport(int32_t result, const std::string& outputPath);

  // Events, as the view and the driver raise them.
  void YearChanged();   // TxtYear change
  void MonthChanged();  // TxtMonth change
  void ListClick();
  void SearchKeyPress(const std::string& box, char32_t key);  // key 13 is Enter
  void SearchFocus(const std::string& box);

  // Period: compute from a base date into the pickers; the settings file path.
  void ApplyPeriod(Date base);
  std::filesystem::path SettingsPath() const;

  // WindowDriver
  bool IsLoaded() const override { return loaded_; }
  void SpinYear(int32_t year) override;
  void SpinMonth(int32_t month) override;
  void SetBeginDate(Date date) override;
  void SetEndDate(Date date) override;
  void ClickNode(const std::string& key) override;
  void SelectItems(const std::vector<int32_t>& indices) override;
  void SelectAll() override;
  void SelectNone() override;
  void TypeInto(const std::string& control, const std::string& text) override;
  void PressEnter(const std::string& control) override;
  void ChooseEntry(const std::string& control, const std::string& text) override;
  void Confirm() override;
  void Close() override { Unload(); }
  WindowState State() const override;
  void SetStatusListener(std::function<void(const std::string&)> listener) override;
  void SetProgressListener(std::function<void(int32_t, int32_t)> listener) override {
    progressListener_ = std::move(listener);
  }
  void SetReportListener(std::function<void(int32_t, const std::string&)> listener) override {
    reportListener_ = std::move(listener);
  }
  void SetClosedListener(std::function<void()> listener) override {
    closedListener_ = std::move(listener);
  }

  // hostkit::ControlHost, for LoadControlInfo
  std::vector<std::string> ControlNames() const override;
  void SetControlText(const std::string& controlName, const std::string& text) override;
  std::string ControlText(const std::string& controlName) const override;
  void SetCaption(const std::string& text) override;
  const std::string& Caption() const { return caption_; }

  // The view calls this when the user closes the window with its close box. False while a
  // confirm command runs: the window unloads when the command has returned.
  bool ViewClosedByUser();
  // The Qt view while the window is shown under a QApplication, else null.
  TallysheetView* View();
  // Takes the view away while Qt can still delete it (the application is closing down);
  // the window logic stays as it is.
  void DropView() { DetachView(); }

 protected:
  // After the provider check, before the initialisation (summary: the wage-type label's
  // caption). Runs unguarded.
  virtual void BeforeInitialise() {}
  // The initialisation; the monthly one guards every step on its own.
  virtual void Initialise();
  // Unload's settings; the monthly one stores the period shown in the pickers.
  virtual void WriteSettings();
  // Unload's release of the window's objects.
  virtual void ReleaseObjects();
  // The settings section: monthly message 1015, summary HostTitle.
  virtual std::string SettingsSection() const;
  // Year and month box changes recompute the period (monthly only).
  virtual bool PeriodFollowsMonth() const { return true; }
  // Appended to a node's statement (summary: the wage type).
  virtual std::string NodeStatementSuffix() const { return {}; }
  // A node deeper than 3 builds no condition: monthly keeps NodeCondition, summary empties it.
  virtual void DeepNodeClicked() {}
  // The search statement for the trimmed number and name (at least one not empty).
  virtual std::string SearchStatement(const std::string& number, const std::string& name) const;
  // The Gatekit.Auth object for one node click or search.
  virtual std::shared_ptr<hostkit::Auth> AuthForCall();
  // Extra fields of the state snapshot (summary: wage types, title).
  virtual void ExtendState(WindowState&) const {}

  // Shared steps.
  // The four keys, defaults when empty. skipFailures: a key that fails keeps its value and
  // the next is read (monthly); else the first failure propagates (summary).
  void ReadPeriodSettings(const std::string& section, bool skipFailures = false);
  void WritePeriodSettings(const std::string& section);  // four keys as held
  void SetSpinnersFromWorkingDate();                     // year and month of the working date
  // Employees of a statement into the list, through AuthForCall's EmployeeNode; status
  // caption + count.
  void ListEmployees(const std::string& sql);
  // Number, ",", text; title 101; information icon.
  void ReportHandlerError(const Error& error);
  void ReportHandlerError(const std::exception& error);
  // Runs a tree or search handler; a failure is reported (ReportHandlerError), not passed on.
  void ReportingFailures(const std::function<void()>& handler);
  // Messages of the running deliverable.
  const std::string& Msg(int16_t number) const;

  std::shared_ptr<hostkit::ClassModule> classModule_;
  std::shared_ptr<hostkit::Auth> auth_;

 private:
  void Load();
  void BuildControls();
  void AttachView();
  void DetachView();
  void ProviderTest();
  template <class T>
  T& Typed(const std::string& name);

  PluginModule& module_;
  WindowLayout layout_;
  std::map<std::string, std::unique_ptr<Control>> controls_;
  std::vector<std::string> order_;
  std::string caption_;
  std::string nodeCondition_;
  bool loaded_ = false;
  bool unloading_ = false;
  bool confirming_ = false;
  bool closeRequested_ = false;
  std::function<void(frmTallysheet&)> confirmHandler_;
  std::function<void(const std::string&)> statusListener_;
  std::function<void(int32_t, int32_t)> progressListener_;
  std::function<void(int32_t, const std::string&)> reportListener_;
  std::function<void()> closedListener_;
  std::unique_ptr<TallysheetView> view_;
};

// Node click condition by depth (apostrophes doubled); nullopt beyond depth 3.
std::optional<std::string> NodeConditionFor(int32_t depth, const std::string& node,
                                            const std::string& parent,
                                            const std::string& grandparent);
// Provider test: "#", "'" or nullopt (leave as it was) for a connection string; behind our
// own providers (SQLite, ODBC) the connection's dialect answers.
std::optional<std::string> DateDelimiterFor(const std::string& connectionString,
                                            const db::SqlDialect& dialect);
// The employee number of a list item: trimmed text in front of the first five blanks.
std::string EmployeeNumberOf(const std::string& item);

// The person table as the statements name it: as the host gave it, or on a server quoted as
// the server stores it.
std::string PersonTableRef(const PluginContext& context);

}  // namespace tally::frame
