#include "database/process_sockets.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>

namespace tally::db {

std::vector<OpenSocket> OpenSockets() {
  std::vector<OpenSocket> sockets;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    int fd = -1;
    const auto parsed = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (parsed.ec != std::errc() || parsed.ptr != name.data() + name.size()) continue;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockets.push_back({fd, info.st_ino});
  }
  return sockets;
}

std::vector<OpenSocket> NewSockets(const std::vector<OpenSocket>& before,
                                   const std::vector<OpenSocket>& after) {
  std::vector<OpenSocket> added;
  for (const OpenSocket& s : after) {
    if (std::find(before.begin(), before.end(), s) == before.end()) added.push_back(s);
  }
  return added;
}

void ShutDownSockets(const std::vector<OpenSocket>& sockets) {
  for (const OpenSocket& s : sockets) {
    struct stat info {};
    if (fstat(s.descriptor, &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_ino != s.inode) {
      continue;
    }
    shutdown(s.descriptor, SHUT_RDWR);
  }
}

}  // namespace tally::db
