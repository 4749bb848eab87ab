#pragma once
// A real small file system for full-disk tests: a tmpfs of a given size mounted on a folder
// (needs root; Mounted() is false where mounting is not allowed), unmounted at the end.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tally::testing {

class SmallDisk {
 public:
  SmallDisk(std::filesystem::path folder, uint64_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const std::filesystem::path& Path() const { return folder_; }
  // Writes a filler file until only about `bytes` are left free.
  void FillLeaving(uint64_t bytes);

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace tally::testing
