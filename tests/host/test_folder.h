#pragma once
// A fresh folder for one test: under $TALLY_TEST_TMP when set, else a mkdtemp folder.

#include <filesystem>
#include <string>

namespace tally::test {

std::filesystem::path MakeTestFolder(const std::string& name);

}  // namespace tally::test
