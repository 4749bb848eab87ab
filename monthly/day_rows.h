#pragma once
// Turns the three pattern rows of the template sheet into one labelled row per day.

#include <cstdint>
#include <string>

#include "automation/variant.h"
#include "monthly/template_layout.h"
#include "spreadsheet/worksheet.h"

namespace tally::monthly {

// "3月5日": month and day without leading zeros.
std::string DayLabel(Date date);

// Day i (from 1) becomes row ReferenceRow + i - 1, a copy of the weekday, Saturday or Sunday
// pattern by the date's weekday, labelled in column A; the patterns are deleted afterwards,
// so the totals row follows the last day row.
void ExpandDayRows(sheet::Worksheet& sheet, const TemplateLayout& layout, Date beginDate,
                   int16_t dayCount);

}  // namespace tally::monthly
