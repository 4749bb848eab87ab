#include "frame/kq.h"

#include <QApplication>

#include "automation/ascii_case.h"
#include "automation/calendar.h"
#include "automation/error.h"
#include "automation/registry.h"
#include "frame/qt_dialogs.h"
#include "frame/tallysheet_window.h"
#include "hostkit/components.h"

namespace tally::frame {

void KQ::ShowA(std::string& VarUser, std::string& VarTitle, std::string varTable,
               std::string& VarCaption, const std::optional<Date>& varSysDate, int16_t vLanType) {
  (void)VarCaption;  // accepted and not used
  RecordContext(VarUser, VarTitle, varTable, varSysDate, vLanType);
  ChooseDialogs();
  module_.Window()->Show();
}

void KQ::RecordContext(const std::string& user, const std::string& title, const std::string& table,
                       const std::optional<Date>& sysDate, int16_t languageType) {
  PluginContext& context = module_.Context();
  context.LanguageType = languageType;
  {
    // Only the connection is kept; the component goes at once.
    auto database = CreateObjectAs<hostkit::Cls_DataBase>(hostkit::kDataBaseProgId);
    context.Connection = database->ActiveCn();
  }
  context.UserName = user;
  context.HostTitle = title;
  if (sysDate && sysDate->serial != 0.0) {
    context.WorkingDate = *sysDate;
  } else {
    const Date today = Today();
    context.WorkingDate = MakeDate(Year(today), Month(today), 1);
  }
  const std::string lowered = Lowered(table);
  const auto rule = module_.GetDeliverable().isLeaversTable;
  const bool leavers =
      rule ? rule(lowered)
           : (context.Kind == DeliverableKind::Summary ? SummaryLeaversRule(lowered)
                                                       : MonthlyLeaversRule(lowered));
  context.PersonTable = leavers ? "DimissionInfo" : "Persinfo";
  context.LeaversMode = leavers;
  context.ResultTable = table;
}

void KQ::ChooseDialogs() {
  PluginContext& context = module_.Context();
  if (context.UserDialogs) return;
  try {
    auto object = CreateObject(kDialogsProgId);
    if (auto dialogs = std::dynamic_pointer_cast<Dialogs>(object)) {
      context.UserDialogs = dialogs;
      return;
    }
  } catch (const std::exception&) {
    // No host dialogs: ours below.
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    context.UserDialogs = std::make_shared<QtDialogs>();
  } else {
    context.UserDialogs = std::make_shared<DefaultAnswerDialogs>();
  }
}

Variant KQ::Invoke(std::string_view member, std::vector<Variant>& args) {
  if (Lowered(std::string(member)) != "showa") return Object::Invoke(member, args);
  return InvokeById(kShowADispatchId, args);
}

Variant KQ::InvokeById(int32_t dispatchId, std::vector<Variant>& args) {
  if (dispatchId != kShowADispatchId) return Object::InvokeById(dispatchId, args);
  if (args.size() < 4 || args.size() > 6) {
    throw Error(errc::kWrongArgumentCount,
                "ShowA takes four to six arguments, not " + std::to_string(args.size()));
  }
  std::string user = args[0].ToText();
  std::string title = args[1].ToText();
  std::string table = args[2].ToText();
  std::string caption = args[3].ToText();
  std::optional<Date> sysDate;
  if (args.size() > 4 && !args[4].IsEmpty()) sysDate = args[4].ToDate();
  int16_t languageType = 0;
  if (args.size() > 5 && !args[5].IsEmpty()) languageType = args[5].ToInt16();
  ShowA(user, title, table, caption, sysDate, languageType);
  return Variant();
}

std::shared_ptr<WindowDriver> KQ::SelectionWindow() {
  return module_.Window();
}

}  // namespace tally::frame
