#pragma once
// The built-in worksheet functions of BIFF8 by their token index.

#include <cstdint>
#include <string_view>

namespace tally::sheet::xls {

struct FunctionInfo {
  uint16_t index;
  const char* name;
  uint8_t minArgs;
  uint8_t maxArgs;  // minArgs == maxArgs: written as a fixed-argument call
  bool returnsRef;  // OFFSET, INDEX, INDIRECT...: reference class where a reference fits
};

const FunctionInfo* FunctionByIndex(uint16_t index);
const FunctionInfo* FunctionByName(std::string_view name);  // letter case ignored

}  // namespace tally::sheet::xls
