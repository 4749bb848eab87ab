#pragma once
// HostTitle becomes part of file names and wildcard patterns in Model and Excel, and the name
// of the report sheet.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tally::summary {

// Longest sheet name a workbook takes, in characters.
inline constexpr size_t kSheetNameLimit = 31;

// What keeps the title from naming files and the report sheet, or nullopt when it can: the
// offending part (a path separator, "..", a control character as U+00XX, one of
// : * ? " < > | [ ], or an apostrophe at either end), or the empty text when the title as a
// whole is the fault (empty, or longer than a sheet name). Such titles would reach outside
// Model and Excel, widen the patterns that find and delete files there, or fail at the sheet
// name after the report file was made.
std::optional<std::string> UnsafeFileTitle(const std::string& title);

// The message box text refusing such a title, in the message table's language.
std::string UnsafeFileTitleMessage(const std::string& title, const std::string& offending,
                                   int16_t language);

// The report sheet takes the title as its name, beside the template sheet (renamed to
// templateSheetName) and the template's other sheets. The message box text when the title is
// one of those names (letter case ignored), naming the template; nullopt when it is free.
std::optional<std::string> SheetTitleClash(const std::string& title,
                                           const std::string& templateSheetName,
                                           const std::vector<std::string>& otherSheets,
                                           const std::string& templatePath, int16_t language);

}  // namespace tally::summary
