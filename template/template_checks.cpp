#include "template/template_checks.h"

#include "resources/message_table.h"
#include "resources/template_texts.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/range.h"

namespace tally::tmpl {

int32_t ColumnOfLetters(std::string_view letters) {
  return sheet::formula::ColumnFromLetters(letters);
}

std::vector<std::string> BadTotalColumns(const std::vector<TemplateTotal>& totals,
                                         int32_t maxColumn, int16_t language) {
  std::vector<std::string> refusals;
  const std::string last = sheet::ColumnName(maxColumn);
  for (const TemplateTotal& total : totals) {
    // "$C" is column C too: the sum formula takes the reference as written.
    std::string_view letters = total.ColumnRef;
    if (!letters.empty() && letters.front() == '$') letters.remove_prefix(1);
    const int32_t column = ColumnOfLetters(letters);
    if (column >= 1 && column <= maxColumn) continue;
    const std::string cell = sheet::ColumnName(total.Column) + std::to_string(total.Row);
    const std::string written = "{" + total.ColumnRef + "}";
    refusals.push_back(res::BadTotalColumnText(language, cell, written, last));
  }
  return refusals;
}

Error AboutTemplate(const Error& openFailure, const std::filesystem::path& templatePath,
                    const std::filesystem::path& copyPath, int16_t language) {
  const auto* status = dynamic_cast<const sheet::OpenError*>(&openFailure);
  std::string reason = status ? status->Detail() : openFailure.Description();
  const std::string copy = copyPath.string();
  const std::string original = templatePath.string();
  // Readers name the path they read first: that is the copy.
  if (!copy.empty() && reason.rfind(copy + ": ", 0) == 0) reason.erase(0, copy.size() + 2);
  if (reason.rfind(original + ": ", 0) == 0) reason.erase(0, original.size() + 2);
  for (size_t at = copy.empty() ? std::string::npos : reason.find(copy); at != std::string::npos;
       at = reason.find(copy, at + original.size())) {
    reason.replace(at, copy.size(), original);
  }
  if (status) reason = res::OpenFailureText(language, status->Status(), reason);
  return Error(openFailure.Number(), res::UnreadableTemplateText(language, original, reason),
               openFailure.Source());
}

}  // namespace tally::tmpl
