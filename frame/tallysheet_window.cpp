#include "frame/tallysheet_window.h"

#include <QApplication>

#include "automation/calendar.h"
#include "automation/error.h"
#include "automation/registry.h"
#include "database/driver_error.h"
#include "frame/kq.h"
#include "frame/messages.h"
#include "frame/plugin_module.h"
#include "frame/qt_dialogs.h"
#include "frame/qt_translations.h"
#include "frame/tallysheet_view.h"
#include "resources/message_table.h"

namespace tally::frame {

namespace {

template <class T>
void IgnoreFailure(T&& step) {
  try {
    step();
  } catch (const std::exception&) {
    // The monthly initialisation skips a failing step silently.
  }
}

}  // namespace

frmTallysheet::frmTallysheet(PluginModule& module, WindowLayout layout)
    : module_(module), layout_(std::move(layout)) {
  BuildControls();
}

frmTallysheet::~frmTallysheet() {
  DetachView();
}

PluginContext& frmTallysheet::Context() {
  return module_.Context();
}
const PluginContext& frmTallysheet::Context() const {
  return const_cast<PluginModule&>(module_).Context();
}

Dialogs& frmTallysheet::UserDialogs() {
  PluginContext& context = Context();
  if (!context.UserDialogs) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
      context.UserDialogs = std::make_shared<QtDialogs>();
    } else {
      context.UserDialogs = std::make_shared<DefaultAnswerDialogs>();
    }
  }
  return *context.UserDialogs;
}

const std::string& frmTallysheet::Msg(int16_t number) const {
  return Message(Context(), number);
}

std::string frmTallysheet::BoxTitle() const {
  std::string title;
  IgnoreFailure([&] { title = Msg(msg::kNoticeTitle); });
  if (title.empty()) title = module_.GetDeliverable().resourceKey;
  return title;
}

// Controls as designed: every load starts from the designed texts and an empty list.
void frmTallysheet::BuildControls() {
  controls_.clear();
  order_.clear();
  caption_ = layout_.caption;
  for (const auto& spec : layout_.controls) {
    std::unique_ptr<Control> control;
    switch (spec.kind) {
      case ControlKind::TextBox:
        control = std::make_unique<TextBoxModel>(spec);
        break;
      case ControlKind::Spinner:
        continue;  // after their buddies
      case ControlKind::DatePicker:
        control = std::make_unique<DatePickerModel>(spec);
        break;
      case ControlKind::TreeView:
        control = std::make_unique<TreeModel>(spec);
        break;
      case ControlKind::ListBox:
        control = std::make_unique<ListModel>(spec);
        break;
      case ControlKind::ComboBox:
        control = std::make_unique<ComboBoxModel>(spec);
        break;
      case ControlKind::StatusBar:
        control = std::make_unique<StatusBarModel>(spec);
        break;
      case ControlKind::ProgressBar:
        control = std::make_unique<ProgressModel>(spec);
        break;
      case ControlKind::Label:
      case ControlKind::Button:
        control = std::make_unique<Control>(spec);
        break;
    }
    controls_.emplace(spec.name, std::move(control));
  }
  for (const auto& spec : layout_.controls) {
    if (spec.kind != ControlKind::Spinner) continue;
    auto buddy = controls_.find(spec.buddy);
    auto* box =
        buddy == controls_.end() ? nullptr : dynamic_cast<TextBoxModel*>(buddy->second.get());
    controls_.emplace(spec.name, std::make_unique<SpinnerModel>(spec, box));
  }
  for (const auto& spec : layout_.controls) order_.push_back(spec.name);

  if (HasControl("TxtYear")) TxtYear().SetOnChange([this] { YearChanged(); });
  if (HasControl("TxtMonth")) TxtMonth().SetOnChange([this] { MonthChanged(); });
  if (HasControl("ProgressBar")) {
    ProgressBar().SetOnShownChange([this](int32_t value, int32_t max) {
      if (progressListener_ && ProgressBar().Visible()) progressListener_(value, max);
    });
  }
  if (HasControl("StatusBar")) {
    StatusBar().SetOnFirstPanelChange([this](const std::string& text) {
      if (statusListener_) statusListener_(text);
    });
  }
}

bool frmTallysheet::HasControl(const std::string& name) const {
  return controls_.count(name) != 0;
}

Control& frmTallysheet::ControlByName(const std::string& name) {
  auto it = controls_.find(name);
  if (it == controls_.end()) throw Error(errc::kControlNotFound, "Control not found: " + name);
  return *it->second;
}

const Control& frmTallysheet::ControlByName(const std::string& name) const {
  auto it = controls_.find(name);
  if (it == controls_.end()) throw Error(errc::kControlNotFound, "Control not found: " + name);
  return *it->second;
}

template <class T>
T& frmTallysheet::Typed(const std::string& name) {
  auto* control = dynamic_cast<T*>(&ControlByName(name));
  if (!control) throw Error(errc::kControlNotFound, "Control not found: " + name + " of that kind");
  return *control;
}

TextBoxModel& frmTallysheet::TextBox(const std::string& name) {
  return Typed<TextBoxModel>(name);
}
ComboBoxModel& frmTallysheet::ComboBox(const std::string& name) {
  return Typed<ComboBoxModel>(name);
}
SpinnerModel& frmTallysheet::UDYear() {
  return Typed<SpinnerModel>("UDYear");
}
SpinnerModel& frmTallysheet::UDMonth() {
  return Typed<SpinnerModel>("UDMonth");
}
DatePickerModel& frmTallysheet::dtpBeginDate() {
  return Typed<DatePickerModel>("dtpBeginDate");
}
DatePickerModel& frmTallysheet::dtpEndDate() {
  return Typed<DatePickerModel>("dtpEndDate");
}
TreeModel& frmTallysheet::tvwGroup() {
  return Typed<TreeModel>("tvwGroup");
}
ListModel& frmTallysheet::lstEmpInfo() {
  return Typed<ListModel>("lstEmpInfo");
}
StatusBarModel& frmTallysheet::StatusBar() {
  return Typed<StatusBarModel>("StatusBar");
}
ProgressModel& frmTallysheet::ProgressBar() {
  return Typed<ProgressModel>("ProgressBar");
}

std::string frmTallysheet::StatusText() const {
  auto it = controls_.find("StatusBar");
  if (it == controls_.end()) return {};
  return static_cast<const StatusBarModel&>(*it->second).PanelText(1);
}

void frmTallysheet::SetStatusText(const std::string& text) {
  StatusBar().SetPanelText(1, text);
}

void frmTallysheet::SetStatusListener(std::function<void(const std::string&)> listener) {
  statusListener_ = std::move(listener);
}

void frmTallysheet::NotifyReport(int32_t result, const std::string& outputPath) {
  if (reportListener_) reportListener_(result, outputPath);
}

std::filesystem::path frmTallysheet::SettingsPath() const {
  return Context().SettingsFile();
}

std::string frmTallysheet::SettingsSection() const {
  if (Context().Kind == DeliverableKind::Summary) return Context().HostTitle;
  return Msg(msg::kMonthlyReportTitle);
}

// ---- Load, initialisation, unload ------------------------------------------------------

void frmTallysheet::Show() {
  if (loaded_) {
    AttachView();  // a view given up with an earlier QApplication comes back
    if (view_) view_->BringForward();
    return;
  }
  Load();
}

void frmTallysheet::Load() {
  BuildControls();
  classModule_ = CreateObjectAs<hostkit::ClassModule>(hostkit::kClassModuleProgId);
  ProviderTest();
  BeforeInitialise();
  loaded_ = true;
  Initialise();
  AttachView();
}

void frmTallysheet::ProviderTest() {
  PluginContext& context = Context();
  if (!context.Connection)
    throw Error(errc::kObjectVariableNotSet, "The plug-in holds no database connection");
  if (auto delimiter =
          DateDelimiterFor(context.Connection->ConnectionString(), context.Connection->Dialect())) {
    context.DateDelimiter = *delimiter;
  }
}

void frmTallysheet::SetSpinnersFromWorkingDate() {
  UDYear().SetValue(Year(Context().WorkingDate));
  UDMonth().SetValue(Month(Context().WorkingDate));
}

void frmTallysheet::Initialise() {
  PluginContext& context = Context();
  IgnoreFailure([&] { lstEmpInfo().Clear(); });
  IgnoreFailure([&] { UDYear().SetValue(Year(context.WorkingDate)); });
  IgnoreFailure([&] { UDMonth().SetValue(Month(context.WorkingDate)); });
  std::string section;
  IgnoreFailure([&] { section = SettingsSection(); });
  IgnoreFailure([&] { ReadPeriodSettings(section, /*skipFailures=*/true); });
  IgnoreFailure([&] { ApplyPeriod(context.WorkingDate); });
  IgnoreFailure([&] {
    auth_ = CreateObjectAs<hostkit::Auth>(hostkit::kAuthProgId);
    try {
      auth_->InitMainTree(context.Connection, tvwGroup(), context.UserName, context.HostTitle,
                          false);
    } catch (const Error& error) {
      // A database that refuses the tree's tables (no right to read UserInfo or Dict_Pub)
      // says so; an empty tree alone would leave the user guessing.
      if (!db::IsDriverError(error)) throw;
      ReportHandlerError(error);
    }
  });
  IgnoreFailure([&] {
    context.Language = CreateObjectAs<hostkit::cls_Language>(hostkit::kLanguageProgId);
    context.Language->LoadControlInfo(context.Connection, module_.GetDeliverable().resourceKey,
                                      *this, context.LanguageType);
  });
}

void frmTallysheet::ReadPeriodSettings(const std::string& section, bool skipFailures) {
  if (!classModule_) throw Error(errc::kObjectVariableNotSet, "No Sharekit.ClassModule object");
  const std::string path = SettingsPath().string();
  PeriodSettings& settings = module_.Period();
  const auto readKey = [&](const char* key, int16_t& target, int16_t fallback) {
    const std::string text = classModule_->GetIniString(section, key, path);
    // A text that is not a number fails here and the value held stays.
    target = text.empty() ? fallback : Variant(text).ToInt16();
  };
  const auto step = [&](const char* key, int16_t& target, int16_t fallback) {
    if (!skipFailures) return readKey(key, target, fallback);
    IgnoreFailure([&] { readKey(key, target, fallback); });
  };
  step("BeginDateFlag", settings.BeginDateFlag, 0);
  step("EndDateFlag", settings.EndDateFlag, 0);
  step("BeginDateValue", settings.BeginDateValue, 1);
  step("EndDateValue", settings.EndDateValue, 30);
}

void frmTallysheet::WritePeriodSettings(const std::string& section) {
  if (!classModule_) throw Error(errc::kObjectVariableNotSet, "No Sharekit.ClassModule object");
  const std::string path = SettingsPath().string();
  const PeriodSettings& settings = module_.Period();
  classModule_->writeinifile(section, "BeginDateFlag", std::to_string(settings.BeginDateFlag),
                             path);
  classModule_->writeinifile(section, "EndDateFlag", std::to_string(settings.EndDateFlag), path);
  classModule_->writeinifile(section, "BeginDateValue", std::to_string(settings.BeginDateValue),
                             path);
  classModule_->writeinifile(section, "EndDateValue", std::to_string(settings.EndDateValue), path);
}

void frmTallysheet::WriteSettings() {
  const std::string section = SettingsSection();
  if (!HasControl("dtpBeginDate") || !HasControl("dtpEndDate")) {
    // Without date pickers the values read at load go back unchanged.
    WritePeriodSettings(section);
    return;
  }
  const auto first = ParseDate(TxtYear().Text() + "-" + TxtMonth().Text() + "-01");
  if (!first) {
    throw Error(errc::kTypeMismatch,
                "Type mismatch: " + TxtYear().Text() + "-" + TxtMonth().Text() + "-01");
  }
  module_.Period() = SettingsFromPeriod(*first, dtpBeginDate().Value(), dtpEndDate().Value());
  WritePeriodSettings(section);
}

void frmTallysheet::ReleaseObjects() {
  auth_.reset();
}

void frmTallysheet::Unload() {
  if (!loaded_ || unloading_) return;
  unloading_ = true;
  try {
    WriteSettings();
  } catch (const Error& error) {
    UserDialogs().MessageBox(error.Report(":"), Buttons::Ok, BoxTitle());
  } catch (const std::exception& error) {
    UserDialogs().MessageBox(error.what(), Buttons::Ok, BoxTitle());
  }
  ReleaseObjects();
  classModule_.reset();
  DetachView();
  loaded_ = false;
  unloading_ = false;
  if (closedListener_) closedListener_();
}

bool frmTallysheet::ViewClosedByUser() {
  if (confirming_) {
    closeRequested_ = true;
    // Nobody waits for the report any more: its running statement stops now, and the run
    // ends through its error ending.
    if (Context().Connection) Context().Connection->CancelStatement();
    return false;
  }
  Unload();
  return true;
}

void frmTallysheet::AttachView() {
  if (view_ || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // The boxes' standard buttons in the interface's language.
  InstallQtTranslations(Context().Messages ? Context().Messages->Language() : res::UiLanguage());
  view_ = std::make_unique<TallysheetView>(*this);
  view_->Show();
}

void frmTallysheet::DetachView() {
  for (auto& [name, control] : controls_) control->SetViewSync(nullptr);
  view_.reset();
}

TallysheetView* frmTallysheet::View() {
  return view_.get();
}

// ---- LoadControlInfo's access ------------------------------------------------------------

std::vector<std::string> frmTallysheet::ControlNames() const {
  return order_;
}

void frmTallysheet::SetControlText(const std::string& controlName, const std::string& text) {
  ControlByName(controlName).SetText(text);
}

std::string frmTallysheet::ControlText(const std::string& controlName) const {
  return ControlByName(controlName).Text();
}

void frmTallysheet::SetCaption(const std::string& text) {
  caption_ = text;
  if (view_) view_->SyncCaption();
}

// ---- State ----------------------------------------------------------------------------

WindowState frmTallysheet::State() const {
  auto& self = const_cast<frmTallysheet&>(*this);
  WindowState state;
  state.yearText = self.TxtYear().Text();
  state.monthText = self.TxtMonth().Text();
  if (HasControl("dtpBeginDate")) state.begin = self.dtpBeginDate().Value();
  if (HasControl("dtpEndDate")) state.end = self.dtpEndDate().Value();
  state.tree = self.tvwGroup().Nodes();
  state.items = self.lstEmpInfo().Items();
  state.selected = self.lstEmpInfo().SelectedIndices();
  state.nodeCondition = nodeCondition_;
  state.status = StatusText();
  ExtendState(state);
  return state;
}

}  // namespace tally::frame
