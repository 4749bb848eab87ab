#pragma once
// The texts of a report that cannot be written because of what a cell, sheet or name holds:
// named as the user finds it (the template and its cell, or the employee and field whose
// value the run wrote), in both interface languages. The reason is the engine's own.

#include <cstdint>
#include <string>

namespace tally::res {

// What the template holds. Sheet empty: the workbook as a whole; cell empty: the sheet.
std::string TemplateContentText(int16_t language, const std::string& templatePath,
                                const std::string& sheet, const std::string& cell,
                                const std::string& reason);

// A value the run wrote into the report's cell from the database.
std::string WrittenContentText(int16_t language, const std::string& reportPath,
                               const std::string& sheet, const std::string& cell,
                               const std::string& employee, const std::string& field,
                               const std::string& reason);

}  // namespace tally::res
