#pragma once
// The number-format language of spreadsheets, as TEXT applies it: digit placeholders,
// thousands and scaling, percent, exponents, dates and times (elapsed [h]:mm too), literal
// texts, sections with conditions and colours.

#include <optional>
#include <string>
#include <string_view>

namespace tally::sheet::formula {

// nullopt when the format cannot show the value (a date format given a negative number).
std::optional<std::string> FormatNumber(double value, std::string_view format, bool date1904);
// A text through the format's text section ("@" stands for it); the text itself when the
// format has none.
std::string FormatTextValue(const std::string& text, std::string_view format);

}  // namespace tally::sheet::formula
