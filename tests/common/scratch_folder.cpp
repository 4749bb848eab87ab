/*
 * Makes a uniquely named folder when the object is built and deletes it when the object goes. The
 * default constructor passes the running test's name on to the named one.
 */
#include "tests/common/scratch_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tally::testing {

namespace {

// The suite and test name, with the slashes of parameterised names made plain.
std::string RunningTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, and the plain name "test" is used.
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

}  // namespace

ScratchFolder::ScratchFolder() : ScratchFolder(RunningTestName()) {}

ScratchFolder::ScratchFolder(const std::string& name) {
  const char* root = std::getenv("TALLY_TEST_TMP");
  const std::filesystem::path base =
      root && *root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(base);
  std::string pattern = (base / (name + ".XXXXXX")).string();
  // mkdtemp overwrites the six X's in place, so the pattern holds the real path only after this
  // call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tally::testing
