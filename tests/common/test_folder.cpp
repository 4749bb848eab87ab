/*
 * Creates a uniquely named folder and returns its path; nothing here removes it again, so it
 * outlives the call.
 */
#include "tests/common/test_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>

namespace tally::testing {

std::filesystem::path MakeTestFolder(const std::string& name) {
  const char* root = std::getenv("TALLY_TEST_TMP");
  const std::filesystem::path base =
      root && *root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(base);
  std::string pattern = (base / (name + ".XXXXXX")).string();
  // mkdtemp replaces the X's inside the pattern, which is then the path to return.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  return pattern;
}

}  // namespace tally::testing
