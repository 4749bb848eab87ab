#pragma once
// A temporary folder for one test or one test program: under $TALLY_TEST_TMP when set, else in
// the system's temporary folder; a mkdtemp name, so parallel runs never share one. Removed with
// everything in it when the object goes.

#include <filesystem>
#include <string>

namespace tally::testing {

class ScratchFolder {
 public:
  ScratchFolder();  // named after the running test
  explicit ScratchFolder(const std::string& name);
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::filesystem::path& Path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace tally::testing
