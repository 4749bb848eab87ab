#pragma once
// The texts a template's refusals and the generators' own failures show, in both interface
// languages (traditional Chinese 1028, simplified 2052). The callers supply the cells, words
// and numbers they name.

#include <cstdint>
#include <string>

#include "spreadsheet/codec.h"

namespace tally::res {

// Why a workbook could not be opened, in the interface's language, with the technical detail
// after the words where there is one ("複合文件已損壞：detail").
std::string OpenFailureText(int16_t language, sheet::OpenStatus status, const std::string& detail);

// A total cell whose braces name no column of the format (A to lastColumn).
std::string BadTotalColumnText(int16_t language, const std::string& cell,
                               const std::string& written, const std::string& lastColumn);

// A template the run cannot read, named by its path in Model, with the reason.
std::string UnreadableTemplateText(int16_t language, const std::string& path,
                                   const std::string& reason);

// Day fields in columns c and c + 25 with one alias and different expressions.
std::string AliasClashText(int16_t language, const std::string& firstCell,
                           const std::string& secondCell, const std::string& alias);

// No row reference point above the row end; word is the marker word.
std::string NoReferenceText(int16_t language, const std::string& word);

// No header field for EmpID; caption is the employee-number caption in brackets.
std::string NoEmployeeFieldText(int16_t language, const std::string& caption);

// No title cell above the base point; caption is the title caption in brackets, base the
// base point's marker word.
std::string NoTitleCellText(int16_t language, const std::string& caption, const std::string& base);

// The report needs more rows than the output format holds.
std::string TooManyRowsText(int16_t language, bool xls, int64_t needed, int32_t blocks,
                            int32_t blockRows, int32_t limit);

// After the day rows the end markers are beyond the marker search's limit.
std::string BlockTooTallText(int16_t language, int32_t days, int32_t limit);

}  // namespace tally::res
