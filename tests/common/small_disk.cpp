/*
 * Mounts a tmpfs of limited size and can fill it nearly full. A failed mount is not thrown but
 * kept as a reason, so check Mounted() before relying on the size limit.
 */
#include "tests/common/small_disk.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace tally::testing {

SmallDisk::SmallDisk(std::filesystem::path folder, uint64_t bytes) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_ = std::string("cannot mount a tmpfs on ") + folder_.string() + ": " + std::strerror(errno);
  }
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH takes the mount off the folder even while a file on it is still open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::FillLeaving(uint64_t bytes) {
  struct statvfs info {};
  if (::statvfs(folder_.c_str(), &info) != 0) return;
  const uint64_t free = uint64_t{info.f_bavail} * info.f_frsize;
  // Without this return the unsigned subtraction below would wrap to a huge size.
  if (free <= bytes) return;
  std::ofstream filler(folder_ / "filler", std::ios::binary);
  const std::vector<char> zeros(free - bytes, '\0');
  filler.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

}  // namespace tally::testing
