#include "host/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tally::host {

void EnsureRuntimeDir() {
  const char* current = std::getenv("XDG_RUNTIME_DIR");
  if (current != nullptr && *current != '\0') return;
  const uid_t uid = getuid();
  const std::string path = "/tmp/tally-runtime-" + std::to_string(uid);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return;
  // /tmp is shared: only a real folder that belongs to us and nobody else may read will do.
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid) return;
  if ((info.st_mode & 0777) != 0700 && chmod(path.c_str(), 0700) != 0) return;
  setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}

}  // namespace tally::host
