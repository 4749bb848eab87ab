#pragma once
// The texts refusing a summary report's title, which names the report's files and its sheet,
// in both interface languages.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tally::res {

// A title that cannot name files: it holds offending, or (offending empty) it is empty or
// longer than limit characters.
std::string UnsafeTitleText(int16_t language, const std::string& title,
                            const std::string& offending, bool empty, size_t limit);

// A title already naming a sheet of the report made from the template at templatePath.
std::string TitleSheetTakenText(int16_t language, const std::string& title,
                                const std::string& templatePath);

}  // namespace tally::res
