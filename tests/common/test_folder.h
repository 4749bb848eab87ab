#pragma once
// A fresh folder for one test or one test program: under $TALLY_TEST_TMP when set, else in
// the system's temporary folder; a mkdtemp name, so parallel runs never share one.

#include <filesystem>
#include <string>

namespace tally::testing {

// NAME.XXXXXX, created with its parents; throws std::runtime_error when it cannot be made.
std::filesystem::path MakeTestFolder(const std::string& name);

}  // namespace tally::testing
