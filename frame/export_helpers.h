#pragma once
// Pieces both confirm commands share: employee numbers from list items, the template
// search with the renaming of older template names, the template choice and the output
// name.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"
#include "frame/dialogs.h"
#include "hostkit/control_interfaces.h"

namespace tally::frame {

// At most this many templates are offered in the choice.
inline constexpr size_t kMaxTemplateChoices = 11;

// The folders beside the plug-in folder: APP/plugins -> APP/Model, APP/Excel.
std::filesystem::path ModelFolder(const std::filesystem::path& pluginFolder);
std::filesystem::path ExcelFolder(const std::filesystem::path& pluginFolder);

bool AnySelected(const hostkit::ListBox& list);

// The numbers (EmployeeNumberOf, with the window) of the selected items in list order, or of
// every item when none is selected.
std::vector<std::string> CollectEmployeeNumbers(const hostkit::ListBox& list);

// Names of the templates in modelFolder that match title + "*.xls" (".xlsx" too), in name
// order. When there is none, every file matching oldPrefix + "*.xls" is first renamed, in
// its folder, to its name with each occurrence of oldPrefix (in any letter case) replaced
// by title + "_", and the search runs again. A rename that fails, or whose new name is
// taken already, raises Error (58 file already exists, or the system's failure).
std::vector<std::string> FindTemplates(const std::filesystem::path& modelFolder,
                                       const std::string& title, const std::string& oldPrefix);

// The texts of the choice, from the plug-in's message table.
struct TemplateChoiceTexts {
  std::string prompt;        // 1020
  std::string title;         // 1021
  std::string invalid;       // 1011, yes/no question
  std::string messageTitle;  // 101
};

// The prompt of the choice: texts.prompt, then per template a line feed, its number, the
// full-width comma and its name.
std::string ChoicePrompt(const std::string& prompt, const std::vector<std::string>& names);

// Picks one of names (at most the first kMaxTemplateChoices are offered). One name is taken
// without asking; several are offered through the input box with preset "0". An answer that
// is not a number of the list leads to the yes/no question: Yes takes template 0, No gives
// nullopt (the caller reports that the export was stopped).
std::optional<size_t> ChooseTemplate(Dialogs& dialogs, const std::vector<std::string>& names,
                                     const TemplateChoiceTexts& texts);

// title + "_" + yyyymmddhhnnss + "_" + count + the template's extension (".xls" or ".xlsx",
// as the template's name ends).
std::string OutputName(const std::string& title, Date now, long count,
                       const std::string& templateName);

// Replaces every occurrence of from (ASCII letters compared without regard to case).
std::string ReplaceFolded(std::string_view text, std::string_view from, std::string_view to);

}  // namespace tally::frame
