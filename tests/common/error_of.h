#pragma once
// The tally::Error an action throws, for tests that check its number and text.

#include <functional>

#include "automation/error.h"

namespace tally::testing {

// Error(0, "no error") when the action throws nothing.
Error ErrorOf(const std::function<void()>& action);

}  // namespace tally::testing
