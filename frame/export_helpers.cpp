#include "frame/export_helpers.h"

#include <system_error>

#include "automation/ascii_case.h"
#include "automation/calendar.h"
#include "automation/error.h"
#include "frame/file_helpers.h"
#include "frame/tallysheet_window.h"

namespace tally::frame {

namespace {

void RenameTemplate(const std::filesystem::path& folder, const std::string& from,
                    const std::string& to) {
  const auto source = folder / from;
  const auto target = folder / to;
  std::error_code ec;
  // rename() would silently replace a template of the new name: refuse instead.
  if (std::filesystem::exists(target, ec)) {
    throw Error(errc::kFileAlreadyExists, "File already exists: " + target.string());
  }
  std::filesystem::rename(source, target, ec);
  if (ec) {
    throw Error(errc::kPathNotFound,
                "Cannot rename " + source.string() + " to " + to + ": " + ec.message());
  }
}

bool IsChoiceNumber(const std::string& text, size_t count, size_t& number) {
  if (text.empty() || text.size() > 4) return false;
  size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  if (value >= count) return false;
  number = value;
  return true;
}

}  // namespace

std::filesystem::path ModelFolder(const std::filesystem::path& pluginFolder) {
  return (pluginFolder / ".." / "Model").lexically_normal();
}

std::filesystem::path ExcelFolder(const std::filesystem::path& pluginFolder) {
  return (pluginFolder / ".." / "Excel").lexically_normal();
}

bool AnySelected(const hostkit::ListBox& list) {
  for (int32_t i = 0; i < list.ListCount(); ++i) {
    if (list.Selected(i)) return true;
  }
  return false;
}

std::vector<std::string> CollectEmployeeNumbers(const hostkit::ListBox& list) {
  const bool selectedOnly = AnySelected(list);
  std::vector<std::string> numbers;
  for (int32_t i = 0; i < list.ListCount(); ++i) {
    if (!selectedOnly || list.Selected(i)) numbers.push_back(EmployeeNumberOf(list.Item(i)));
  }
  return numbers;
}

std::string ReplaceFolded(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (i + from.size() <= text.size() && SameLetters(text.substr(i, from.size()), from)) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::vector<std::string> FindTemplates(const std::filesystem::path& modelFolder,
                                       const std::string& title, const std::string& oldPrefix) {
  const std::string pattern = title + "*.xls";
  auto names = ListMatching(modelFolder, pattern);
  if (!names.empty() || oldPrefix.empty()) return names;
  // Each older template is renamed once, from one listing: a title that itself holds the
  // old prefix must not send the renaming round in circles.
  for (const auto& old : ListMatching(modelFolder, oldPrefix + "*.xls")) {
    const std::string renamed = ReplaceFolded(old, oldPrefix, title + "_");
    if (renamed != old) RenameTemplate(modelFolder, old, renamed);
  }
  return ListMatching(modelFolder, pattern);
}

std::string ChoicePrompt(const std::string& prompt, const std::vector<std::string>& names) {
  std::string text = prompt;
  for (size_t j = 0; j < names.size(); ++j) {
    text += "\n" + std::to_string(j) + "，" + names[j];
  }
  return text;
}

std::optional<size_t> ChooseTemplate(Dialogs& dialogs, const std::vector<std::string>& names,
                                     const TemplateChoiceTexts& texts) {
  if (names.empty()) return std::nullopt;
  if (names.size() == 1) return 0;
  const std::vector<std::string> offered(
      names.begin(),
      names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), kMaxTemplateChoices)));
  const auto answer = dialogs.InputBox(ChoicePrompt(texts.prompt, offered), texts.title, "0");
  size_t number = 0;
  if (answer && IsChoiceNumber(Trim(*answer), offered.size(), number)) return number;
  if (dialogs.MessageBox(texts.invalid, Buttons::YesNo, texts.messageTitle) == Answer::Yes) {
    return 0;
  }
  return std::nullopt;
}

std::string OutputName(const std::string& title, Date now, long count,
                       const std::string& templateName) {
  const bool xlsx =
      templateName.size() >= 5 &&
      SameLetters(std::string_view(templateName).substr(templateName.size() - 5), ".xlsx");
  return title + "_" + FormatStamp(now) + "_" + std::to_string(count) + (xlsx ? ".xlsx" : ".xls");
}

}  // namespace tally::frame
