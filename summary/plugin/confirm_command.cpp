#include "summary/plugin/confirm_command.h"

#include "automation/calendar.h"
#include "automation/error.h"
#include "database/sql_literal.h"
#include "frame/export_helpers.h"
#include "frame/file_helpers.h"
#include "frame/messages.h"
#include "summary/file_title.h"
#include "summary/message_ids.h"
#include "summary/plugin/field_exists.h"
#include "summary/plugin/wage_types.h"
#include "summary/replace_res.h"

namespace tally::summary {

std::string OldTemplatePrefix(const std::string& hostTitle, const res::MessageTable& messages) {
  return hostTitle == messages.Text(msg::kWageReportTitle) ? "ReportPay_" : "ReportAtt_";
}

Restriction RestrictionFor(frame::frmTallysheet& window) {
  frame::PluginContext& context = window.Context();
  frame::ListModel& list = window.lstEmpInfo();
  Restriction restriction;
  if (!context.Connection)
    throw Error(errc::kObjectVariableNotSet, "Object variable not set: Connection");
  db::Connection& connection = *context.Connection;
  if (!FieldExists(connection, "EmpID", context.ResultTable)) {
    // The rows cannot be picked by employee: the node's group (and wage type) decide.
    restriction.Count = list.ListCount();
    restriction.Condition = window.NodeCondition();
    if (FieldExists(connection, "WageType", context.ResultTable)) {
      restriction.Condition +=
          " and WageType='" + db::QuoteLiteral(Trim(ChosenWageType(window))) + "' ";
    }
    return restriction;
  }
  restriction.ByEmployees = true;
  restriction.EmployeeIds = frame::CollectEmployeeNumbers(list);
  restriction.Count = static_cast<long>(restriction.EmployeeIds.size());
  return restriction;
}

void ConfirmSummaryExport(frame::frmTallysheet& window, const SummaryGenerateFunction& generate) {
  frame::PluginContext& context = window.Context();
  frame::Dialogs& dialogs = window.UserDialogs();
  std::string boxTitle;
  try {
    const res::MessageTable& messages = frame::MessageTableOf(context);
    boxTitle = messages.Text(msg::kNoticeTitle);
    window.SetStatusText("");
    if (!IsNumericText(window.TxtYear().Text()) || !IsNumericText(window.TxtMonth().Text())) {
      window.SetStatusText(messages.Text(msg::kChoosePeriod));
      return;
    }
    frame::ListModel& list = window.lstEmpInfo();
    if (window.NodeCondition().empty() && !frame::AnySelected(list)) {
      window.SetStatusText(messages.Text(msg::kChooseEmployees));
      list.SetFocus(true);
      return;
    }

    const SummaryPeriod period = MakeSummaryPeriod(
        window.TxtYear().Text(), window.TxtMonth().Text(), window.TextBox("TextTitle").Text());
    Restriction restriction = RestrictionFor(window);
    if (restriction.ByEmployees && list.ListCount() == 0) {
      dialogs.MessageBox(messages.Text(msg::kChooseEmployees), frame::Buttons::Ok, boxTitle);
      return;
    }

    // The title names files and patterns in Model and Excel: it must stay inside them.
    const std::string& title = context.HostTitle;
    if (const auto offending = UnsafeFileTitle(title)) {
      dialogs.MessageBox(UnsafeFileTitleMessage(title, *offending, messages.Language()),
                         frame::Buttons::Ok, boxTitle);
      return;
    }

    const std::filesystem::path pluginFolder = context.PluginFolder();
    const std::filesystem::path excelFolder = frame::ExcelFolder(pluginFolder);
    const std::filesystem::path modelFolder = frame::ModelFolder(pluginFolder);
    if (!frame::FolderHasFiles(excelFolder)) frame::EnsureFolder(excelFolder);
    frame::DeleteIfPresent(excelFolder / (title + "*.xls"));

    const std::vector<std::string> names =
        frame::FindTemplates(modelFolder, title, OldTemplatePrefix(title, messages));
    if (names.empty()) {
      dialogs.MessageBox(
          frame::WithPlatformSeparators(
              pluginFolder.string() +
              ReplaceRes(context, messages.Text(msg::kNoTemplate), {kBoxLineBreak, title})),
          frame::Buttons::Ok, boxTitle);
      return;
    }
    const frame::TemplateChoiceTexts texts{messages.Text(msg::kChoosePrompt),
                                           messages.Text(msg::kChooseTitle),
                                           messages.Text(msg::kInvalidChoice), boxTitle};
    const auto chosen = frame::ChooseTemplate(dialogs, names, texts);
    if (!chosen) {
      window.SetStatusText(messages.Text(msg::kChoiceDeclined));
      return;
    }
    const std::string& templateName = names[*chosen];
    const std::string templatePath = (modelFolder / templateName).string();
    const std::string outputPath =
        (excelFolder / frame::OutputName(title, Now(), restriction.Count, templateName)).string();

    window.SetStatusText(
        ReplaceRes(context, messages.Text(msg::kProcessing), {std::to_string(restriction.Count)}));
    const SummaryRunResult run =
        generate(period, restriction.EmployeeIds, window.ProgressBar(), templatePath, outputPath,
                 context.ResultTable, restriction.Condition);
    const int16_t result = run.count;
    window.NotifyReport(result, run.reportPath.empty() ? outputPath : run.reportPath);
    if (result >= 0) {
      window.SetStatusText(messages.Text(msg::kReportDone) + std::to_string(result));
    } else {
      window.SetStatusText(run.statusText.empty() ? messages.Text(msg::kReportFailed)
                                                  : run.statusText);
    }
  } catch (const Error& error) {
    dialogs.MessageBox(error.Report(":"), frame::Buttons::Ok, boxTitle);
  } catch (const std::exception& failure) {
    dialogs.MessageBox(Error(errc::kInternalError, failure.what()).Report(":"), frame::Buttons::Ok,
                       boxTitle);
  }
}

}  // namespace tally::summary
