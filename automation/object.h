#pragma once
// Base of every object created by ProgID and of everything called late-bound.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"

namespace tally {

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;

  // Late-bound call by member name; arguments positional, by reference so out-parameters
  // can be written back. The default raises 438 (object doesn't support this member).
  virtual Variant Invoke(std::string_view member, std::vector<Variant>& args);
  // Late-bound call by dispatch identifier.
  virtual Variant InvokeById(int32_t dispatchId, std::vector<Variant>& args);
};

}  // namespace tally
