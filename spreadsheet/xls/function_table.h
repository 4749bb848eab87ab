#pragma once
// The built-in worksheet functions of BIFF8 by their token index: the rows of the shared
// function table that have a BIFF8 number.

#include <cstdint>
#include <string_view>

#include "spreadsheet/formula/functions.h"

namespace tally::sheet::xls {

using FunctionInfo = formula::FunctionDef;

const FunctionInfo* FunctionByIndex(uint16_t index);
// Letter case ignored; nullptr for functions the format has no number for.
const FunctionInfo* FunctionByName(std::string_view name);

}  // namespace tally::sheet::xls
