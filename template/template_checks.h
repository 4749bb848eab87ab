#pragma once
// Checks both generators (and `tallyhost template check`) run on a template before they fill
// it, so that a template that can only fail is refused up front with a text that names the
// cell or file and the reason, in the language of the message table in effect.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "automation/error.h"
#include "template/template_format.h"

namespace tally::tmpl {

// The column number of spreadsheet letters ("A" 1, "IV" 256, "XFD" 16384; letter case
// ignored); 0 when the text is not one to three letters.
int32_t ColumnOfLetters(std::string_view letters);

// One refusal per total cell whose braces hold no column of the sheet's format (A..IV for
// .xls, A..XFD for .xlsx): its sum formula could not be written.
std::vector<std::string> BadTotalColumns(const std::vector<TemplateTotal>& totals,
                                         int32_t maxColumn, int16_t language);

// A failure to open the copy of the template, told about the template in Model that the user
// has to mend, in the message table's language: "無法讀取模版文件 PATH：reason", the copy's
// path never shown. For an OpenError the reason is the words for its status in that language,
// then its detail; any other error's description is shown as it is. The number stays the
// engine's.
Error AboutTemplate(const Error& openFailure, const std::filesystem::path& templatePath,
                    const std::filesystem::path& copyPath, int16_t language);

}  // namespace tally::tmpl
