#include "summary/plugin/summary_form.h"

#include "automation/error.h"
#include "automation/registry.h"
#include "database/sql_literal.h"
#include "frame/messages.h"
#include "summary/file_title.h"
#include "summary/message_ids.h"
#include "summary/plugin/dictionary_tree.h"
#include "summary/plugin/wage_types.h"

namespace tally::summary {

namespace {
constexpr const char* kTitleKey = "Title";
constexpr const char* kResourceKey = "Tallysum";
constexpr const char* kCaptionSuffix = "_v5.2";
}  // namespace

std::string SummarySearchStatement(const std::string& personTable, const std::string& number,
                                   const std::string& name, const db::Connection* connection) {
  std::string sql = "Select EmpID,Employee From " + personTable + " where 1=1 ";
  if (!number.empty()) sql += " And EmpID like '%" + db::QuoteLikeText(number, connection) + "%' ";
  if (!name.empty()) sql += " and Employee Like '%" + db::QuoteLikeText(name, connection) + "%' ";
  return sql;
}

std::string InitialTitle(const std::string& stored, const std::string& hostTitle) {
  return stored.empty() ? hostTitle : stored;
}

SummaryForm::SummaryForm(frame::PluginModule& module)
    : frame::frmTallysheet(module, frame::SummaryLayout()) {}

void SummaryForm::BeforeInitialise() {
  ControlByName("lblWageType").SetText(Msg(msg::kWageTypeLabel));
}

// The initialisation's box has no title of its own: it carries the library's name, as a box
// without a title did in the original runtime.
std::string SummaryForm::DefaultBoxTitle() {
  return Module().GetDeliverable().resourceKey;
}

void SummaryForm::Initialise() {
  frame::PluginContext& context = Context();
  // One guard for every step: the first failure is shown and the rest stays undone.
  try {
    lstEmpInfo().Clear();
    SetSpinnersFromWorkingDate();
    const std::string path = SettingsPath().string();
    ReadPeriodSettings(context.HostTitle);
    TextTitle().SetText(InitialTitle(classModule_->GetIniString(context.HostTitle, kTitleKey, path),
                                     context.HostTitle));

    FillDictionaryTree({*context.Connection, tvwGroup(), *classModule_, UserDialogs(),
                        frame::MessageTableOf(context)},
                       context.PersonTable);

    context.Language = CreateObjectAs<hostkit::cls_Language>(hostkit::kLanguageProgId);
    context.Language->LoadControlInfo(context.Connection, kResourceKey, *this,
                                      context.LanguageType);
    SetCaption(context.HostTitle + kCaptionSuffix);
    FillWageTypes(*context.Connection, context.PersonTable, CmbWageType());
  } catch (const Error& error) {
    UserDialogs().MessageBox(error.Report(":"), frame::Buttons::Ok, DefaultBoxTitle());
  } catch (const std::exception& failure) {
    UserDialogs().MessageBox(Error(errc::kInternalError, failure.what()).Report(":"),
                             frame::Buttons::Ok, DefaultBoxTitle());
  }
}

void SummaryForm::WriteSettings() {
  const std::string& section = Context().HostTitle;
  // The confirm command refuses such a title; its section would only litter the file (and
  // "]" cannot stand in a section name).
  if (UnsafeFileTitle(section)) return;
  WritePeriodSettings(section);
  classModule_->writeinifile(section, kTitleKey, TextTitle().Text(), SettingsPath().string());
}

std::string SummaryForm::SettingsSection() const {
  return Context().HostTitle;
}

std::string SummaryForm::NodeStatementSuffix() const {
  const std::string wageType = Trim(ChosenWageType(*this));
  if (wageType.empty()) return {};
  return " and WageType='" + db::QuoteLiteral(wageType) + "' ";
}

void SummaryForm::DeepNodeClicked() {
  SetNodeCondition({});
}

std::string SummaryForm::SearchStatement(const std::string& number, const std::string& name) const {
  return SummarySearchStatement(frame::PersonTableRef(Context()), number, name,
                                Context().Connection.get());
}

std::shared_ptr<hostkit::Auth> SummaryForm::AuthForCall() {
  return CreateObjectAs<hostkit::Auth>(hostkit::kAuthProgId);
}

void SummaryForm::ExtendState(frame::WindowState& state) const {
  const auto& wageTypes = dynamic_cast<const frame::ComboBoxModel&>(ControlByName("CmbWageType"));
  state.wageTypes = wageTypes.Items();
  state.wageType = wageTypes.Text();
  state.title = ControlByName("TextTitle").Text();
}

}  // namespace tally::summary
