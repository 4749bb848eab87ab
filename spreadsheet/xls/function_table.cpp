#include "spreadsheet/xls/function_table.h"

namespace tally::sheet::xls {

const FunctionInfo* FunctionByIndex(uint16_t index) {
  return formula::FunctionByIndex(index);
}

const FunctionInfo* FunctionByName(std::string_view name) {
  const FunctionInfo* f = formula::FindFunction(name);
  return f && f->index >= 0 ? f : nullptr;
}

}  // namespace tally::sheet::xls
