#pragma once
// A fresh folder for one test: under $TALLY_TEST_TMP when set, else a mkdtemp folder.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tally::test {

inline std::filesystem::path MakeTestFolder(const std::string& name) {
  const char* root = std::getenv("TALLY_TEST_TMP");
  std::filesystem::path base = root && *root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(base);
  std::string pattern = (base / (name + ".XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  return pattern;
}

}  // namespace tally::test
