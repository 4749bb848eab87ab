#include "tests/common/error_of.h"

namespace tally::testing {

Error ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e;
  }
  return Error(0, "no error");
}

}  // namespace tally::testing
