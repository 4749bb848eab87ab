#include "monthly/plugin/confirm_command.h"

#include "automation/calendar.h"
#include "automation/error.h"
#include "frame/export_helpers.h"
#include "frame/file_helpers.h"
#include "frame/kq.h"
#include "frame/messages.h"
#include "frame/tallysheet_window.h"

namespace tally::monthly {

namespace {

namespace id {
constexpr int16_t kNoticeTitle = 101;
constexpr int16_t kInvalidChoice = 1011;
constexpr int16_t kChoiceDeclined = 1012;
constexpr int16_t kSucceeded = 1013;
constexpr int16_t kFailed = 1014;
constexpr int16_t kReportTitle = 1015;
constexpr int16_t kProcessing = 1018;
constexpr int16_t kChoicePrompt = 1020;
constexpr int16_t kChoiceTitle = 1021;
constexpr int16_t kNoSelection = 1022;
constexpr int16_t kNoPeriod = 1023;
constexpr int16_t kNoTemplate = 1024;
constexpr int16_t kEmptyList = 1034;
}  // namespace id

// Older templates were named with this prefix instead of the title.
constexpr const char* kOldTemplatePrefix = "Att_";

std::string ReplacePlaceholder(const std::string& text, const std::string& value) {
  std::string out = text;
  const std::string placeholder = "'|01";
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

void Run(frame::frmTallysheet& window, const MonthlyReportRun& run) {
  auto& context = window.Context();
  auto msg = [&](int16_t number) -> const std::string& { return frame::Message(context, number); };
  auto& list = window.lstEmpInfo();

  window.SetStatusText("");
  if (!IsNumericText(window.TxtYear().Text()) || !IsNumericText(window.TxtMonth().Text())) {
    window.SetStatusText(msg(id::kNoPeriod));
    return;
  }
  if (window.NodeCondition().empty() && !frame::AnySelected(list)) {
    window.SetStatusText(msg(id::kNoSelection));
    list.SetFocus(true);
    return;
  }

  MonthlyPeriod period;
  period.BeginDate = window.dtpBeginDate().Value();
  period.EndDate = window.dtpEndDate().Value();
  period.DayCount = Variant(DayDifference(period.BeginDate, period.EndDate) + 1).ToInt16();
  period.YearText = Trim(window.TxtYear().Text());
  period.MonthText = Trim(window.TxtMonth().Text());
  *run.period = period;

  const std::vector<std::string> employeeIds = frame::CollectEmployeeNumbers(list);
  if (list.ListCount() == 0) {
    // The message has no title of its own: the box carries the library's name, as a box
    // without a title did in the original runtime.
    window.UserDialogs().MessageBox(msg(id::kEmptyList), frame::Buttons::Ok,
                                    window.Module().GetDeliverable().resourceKey);
    return;
  }
  const auto count = static_cast<long>(employeeIds.size());

  const std::string& title = msg(id::kReportTitle);
  const auto excelFolder = context.ExcelFolder();
  if (!frame::FolderHasFiles(excelFolder)) frame::EnsureFolder(excelFolder);
  frame::DeleteIfPresent(excelFolder / (title + "*.xls"));

  const auto modelFolder = context.ModelFolder();
  const auto templates = frame::FindTemplates(modelFolder, title, kOldTemplatePrefix);
  if (templates.empty()) {
    window.UserDialogs().MessageBox(
        context.PluginFolder().string() + ReplacePlaceholder(msg(id::kNoTemplate), "\n\r"),
        frame::Buttons::Ok, msg(id::kNoticeTitle));
    return;
  }

  const frame::TemplateChoiceTexts texts{msg(id::kChoicePrompt), msg(id::kChoiceTitle),
                                         msg(id::kInvalidChoice), msg(id::kNoticeTitle)};
  const auto choice = frame::ChooseTemplate(window.UserDialogs(), templates, texts);
  if (!choice) {
    window.SetStatusText(msg(id::kChoiceDeclined));
    return;
  }

  const std::string& templateName = templates[*choice];
  const std::string templatePath = (modelFolder / templateName).string();
  const std::string outputPath =
      (excelFolder / frame::OutputName(title, Now(), count, templateName)).string();

  window.SetStatusText(FillFirst(window, msg(id::kProcessing), std::to_string(count)));
  const int16_t result = run.generate(employeeIds, window.ProgressBar(), templatePath, outputPath,
                                      context.ResultTable);
  window.NotifyReport(result, outputPath);

  if (result < 0) {
    const std::string failure = run.statusText ? run.statusText() : std::string();
    window.SetStatusText(failure.empty() ? msg(id::kFailed) : failure);
  } else {
    window.SetStatusText(msg(id::kSucceeded) + std::to_string(result));
  }
}

}  // namespace

void ConfirmMonthlyReport(frame::frmTallysheet& window, const MonthlyReportRun& run) {
  try {
    Run(window, run);
  } catch (const Error& error) {
    window.UserDialogs().MessageBox(error.Report(":"), frame::Buttons::Ok,
                                    frame::Message(window.Context(), id::kNoticeTitle));
  } catch (const std::exception& error) {
    window.UserDialogs().MessageBox(Error(errc::kInvalidArgument, error.what()).Report(":"),
                                    frame::Buttons::Ok,
                                    frame::Message(window.Context(), id::kNoticeTitle));
  }
}

}  // namespace tally::monthly
