#include "monthly/plugin/confirm_command.h"

#include "automation/calendar.h"
#include "automation/error.h"
#include "frame/export_helpers.h"
#include "frame/file_helpers.h"
#include "frame/messages.h"
#include "frame/plugin_module.h"
#include "frame/tallysheet_window.h"
#include "monthly/message_ids.h"

namespace tally::monthly {

namespace {

// Older templates were named with this prefix instead of the title.
constexpr const char* kOldTemplatePrefix = "Att_";

std::string ReplacePlaceholder(const std::string& text, const std::string& value) {
  std::string out = text;
  const std::string placeholder = "'|01";
  // The search goes on after the inserted value, so a value that itself contains the placeholder
  // is not replaced again and the loop ends.
  for (size_t at = out.find(placeholder); at != std::string::npos;
       at = out.find(placeholder, at + value.size())) {
    out.replace(at, placeholder.size(), value);
  }
  return out;
}

// '|01 filled by the language object when the window has one.
std::string FillFirst(frame::frmTallysheet& window, const std::string& text,
                      const std::string& value) {
  if (auto& language = window.Context().Language) return language->ReplaceRes(text, 1, {value});
  return ReplacePlaceholder(text, value);
}

void Run(frame::frmTallysheet& window, const GenerateFunction& generate) {
  auto& context = window.Context();
  auto message = [&](int16_t number) -> const std::string& {
    return frame::Message(context, number);
  };
  auto& list = window.lstEmpInfo();

  window.SetStatusText("");
  if (!IsNumericText(window.TxtYear().Text()) || !IsNumericText(window.TxtMonth().Text())) {
    window.SetStatusText(message(msg::kNoPeriod));
    return;
  }
  if (window.NodeCondition().empty() && !frame::AnySelected(list)) {
    window.SetStatusText(message(msg::kNoSelection));
    list.SetFocus(true);
    return;
  }

  MonthlyPeriod period;
  period.BeginDate = window.dtpBeginDate().Value();
  period.EndDate = window.dtpEndDate().Value();
  period.DayCount = Variant(DayDifference(period.BeginDate, period.EndDate) + 1).ToInt16();
  period.YearText = Trim(window.TxtYear().Text());
  period.MonthText = Trim(window.TxtMonth().Text());

  const std::vector<std::string> employeeIds = frame::CollectEmployeeNumbers(list);
  if (list.ListCount() == 0) {
    // The message has no title of its own: the box carries the library's name, as a box
    // without a title did in the original runtime.
    window.UserDialogs().MessageBox(message(msg::kEmptyList), frame::Buttons::Ok,
                                    window.Module().GetDeliverable().resourceKey);
    return;
  }
  const auto count = static_cast<long>(employeeIds.size());

  const std::string& title = message(msg::kReportTitle);
  const auto excelFolder = context.ExcelFolder();
  if (!frame::FolderHasFiles(excelFolder)) frame::EnsureFolder(excelFolder);
  frame::DeleteIfPresent(excelFolder / (title + "*.xls"));

  const auto modelFolder = context.ModelFolder();
  const auto templates = frame::FindTemplates(modelFolder, title, kOldTemplatePrefix);
  if (templates.empty()) {
    window.UserDialogs().MessageBox(
        frame::WithPlatformSeparators(context.PluginFolder().string() +
                                      ReplacePlaceholder(message(msg::kNoTemplate), "\n\r")),
        frame::Buttons::Ok, message(msg::kNoticeTitle));
    return;
  }

  const frame::TemplateChoiceTexts texts{message(msg::kChoicePrompt), message(msg::kChoiceTitle),
                                         message(msg::kInvalidChoice), message(msg::kNoticeTitle)};
  const auto choice = frame::ChooseTemplate(window.UserDialogs(), templates, texts);
  if (!choice) {
    window.SetStatusText(message(msg::kChoiceDeclined));
    return;
  }

  const std::string& templateName = templates[*choice];
  const std::string templatePath = (modelFolder / templateName).string();
  const std::string outputPath =
      (excelFolder / frame::OutputName(title, Now(), count, templateName)).string();

  window.SetStatusText(FillFirst(window, message(msg::kProcessing), std::to_string(count)));
  const MonthlyRunResult run = generate(period, employeeIds, window.ProgressBar(), templatePath,
                                        outputPath, context.ResultTable);
  const int16_t result = run.count;
  window.NotifyReport(result, run.reportPath.empty() ? outputPath : run.reportPath);

  if (result < 0) {
    window.SetStatusText(run.statusText.empty() ? message(msg::kFailed) : run.statusText);
  } else {
    window.SetStatusText(message(msg::kSucceeded) + std::to_string(result));
  }
}

}  // namespace

void ConfirmMonthlyReport(frame::frmTallysheet& window, const GenerateFunction& generate) {
  // Error is caught first so that it keeps its own number; other standard exceptions,
  // std::bad_alloc included, are reported under kInvalidArgument.
  try {
    Run(window, generate);
  } catch (const Error& error) {
    window.UserDialogs().MessageBox(error.Report(":"), frame::Buttons::Ok,
                                    frame::Message(window.Context(), msg::kNoticeTitle));
  } catch (const std::exception& error) {
    window.UserDialogs().MessageBox(Error(errc::kInvalidArgument, error.what()).Report(":"),
                                    frame::Buttons::Ok,
                                    frame::Message(window.Context(), msg::kNoticeTitle));
  }
}

}  // namespace tally::monthly
