#include "automation/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "automation/write_faults.h"

namespace tally {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryPrefix = ".tally~";
constexpr size_t kRandomLength = 8;
constexpr size_t kKeptNameBytes = 80;  // of the target's name, so the temporary stays legal
constexpr size_t kChunkBytes = 1 << 20;
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

// Taken when the library loads, at the start of the process that uses it: a temporary older
// than this belongs to an earlier run. The kernel stamps file times from its coarse clock,
// which lags the fine one by up to a tick; read from the same clock, a file written after
// this moment can never look older than it.
const timespec kLoadedAt = [] {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}();

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The start of name, cut at a character boundary.
std::string NamePrefix(const std::string& name) {
  if (name.size() <= kKeptNameBytes) return name;
  size_t end = kKeptNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

std::string RandomPart() {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::string out;
  for (size_t i = 0; i < kRandomLength; ++i) out += kAlphabet[pick(engine)];
  return out;
}

fs::path FolderOf(const fs::path& target) {
  fs::path folder = target.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// An injected fault stands for the operation failing with that errno.
bool Faulted(int& errorNumber) {
  errorNumber = TakeWriteFault();
  if (errorNumber == 0) return false;
  errno = errorNumber;
  return true;
}

// Creates the temporary at candidate, locked before its name shows, so that no cleanup can
// find a live writer's file unlocked. Falls back to creating it by name where the file
// system has no unnamed files; -1 with errno on failure (EEXIST: the name is taken).
int CreateLockedTemporary(const fs::path& folder, const fs::path& candidate) {
  const int unnamed = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    ::flock(unnamed, LOCK_EX | LOCK_NB);
    const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return unnamed;
    }
    const int reason = errno;
    ::close(unnamed);
    errno = reason;
    if (reason == EEXIST) return -1;
  }
  const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens a regular file for reading without ever blocking: FIFOs, devices and sockets are not
// opened at all, and a name swapped between the look and the open is caught by fstat.
// -1 with errno (EINVAL for a file that is not a regular one).
int OpenRegularForReading(const fs::path& path, bool followLinks, struct stat& info) {
  struct stat named {};
  const int look = followLinks ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named);
  if (look != 0) return -1;
  if (!S_ISREG(named.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !SameFile(info, named)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

FileWriteError::FileWriteError(const fs::path& target, const std::string& what, int errorNumber)
    : Error(errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS
                ? errc::kPermissionDenied
                : errc::kPathFileAccessError,
            target.string() + ": " + what + ": " + std::strerror(errorNumber)),
      errorNumber_(errorNumber) {}

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
  const fs::path folder = FolderOf(target_);
  RemoveStaleTemporaries(folder);
  const std::string kept = NamePrefix(target_.filename().string());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = folder / (std::string(kTemporaryPrefix) + RandomPart() + "~" + kept);
    int injected = 0;
    if (Faulted(injected)) Fail("cannot create a temporary file in " + folder.string(), injected);
    // The lock is held until the file is in place: a lock nobody holds marks a dead writer's.
    fd_ = CreateLockedTemporary(folder, candidate);
    if (fd_ >= 0) {
      temporary_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) Fail("cannot create a temporary file in " + folder.string(), errno);
  }
  Fail("cannot create a temporary file in " + folder.string(), EEXIST);
}

AtomicFile::~AtomicFile() {
  Discard();
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

void AtomicFile::Fail(const std::string& what, int errorNumber) {
  Discard();
  throw FileWriteError(target_, what, errorNumber);
}

void AtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) Fail("cannot write the file", EBADF);
  while (!bytes.empty()) {
    int injected = 0;
    if (Faulted(injected)) Fail("cannot write the file", injected);
    const size_t size = std::min(bytes.size(), kChunkBytes);
    const ssize_t n = ::write(fd_, bytes.data(), size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot write the file", errno);
    if (n == 0) Fail("cannot write the file", EIO);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void AtomicFile::Commit() {
  if (fd_ < 0) Fail("cannot write the file", EBADF);
  int injected = 0;
  // A full disk may only show when the bytes are flushed.
  if (Faulted(injected) || ::fsync(fd_) != 0)
    Fail("cannot write the file", injected ? injected : errno);
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0) ::fchmod(fd_, existing.st_mode & 07777);
  if (Faulted(injected) || ::rename(temporary_.c_str(), target_.c_str()) != 0)
    Fail("cannot put the file in place", injected ? injected : errno);
  temporary_.clear();
  SyncFolder(FolderOf(target_));
  ::close(fd_);
  fd_ = -1;
}

void WriteFileAtomically(const fs::path& target, std::string_view bytes) {
  AtomicFile file(target);
  file.Write(bytes);
  file.Commit();
}

void CopyFileAtomically(const fs::path& from, const fs::path& to) {
  struct stat info {};
  const int in = OpenRegularForReading(from, true, info);
  if (in < 0 && errno == EINVAL) {
    throw Error(errc::kPathFileAccessError,
                "Path/File access error reading " + from.string() + ": not a regular file");
  }
  if (in < 0) {
    throw Error(errc::kFileNotFound,
                "File not found: " + from.string() + ": " + std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  AtomicFile file(to);
  std::vector<char> buffer(kChunkBytes);
  while (true) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw Error(errc::kPathFileAccessError,
                  "Path/File access error reading " + from.string() + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    file.Write(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }
  file.Commit();
}

bool IsAtomicTemporaryName(std::string_view name) {
  if (name.size() < kTemporaryPrefix.size() + kRandomLength + 1) return false;
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return false;
  const std::string_view random = name.substr(kTemporaryPrefix.size(), kRandomLength);
  if (random.find_first_not_of(kAlphabet) != std::string_view::npos) return false;
  return name[kTemporaryPrefix.size() + kRandomLength] == '~';
}

int RemoveStaleTemporaries(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsAtomicTemporaryName(name)) continue;
    struct stat info {};
    const int fd = OpenRegularForReading(it->path(), false, info);
    if (fd < 0) continue;
    // Live writers hold their lock from before the name shows; the time keeps a file of a
    // writer without working locks (some network file systems) from going.
    bool stale = Before(info.st_mtim, kLoadedAt) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct stat now {};
    stale = stale && ::lstat(it->path().c_str(), &now) == 0 && SameFile(now, info);
    if (stale && ::unlink(it->path().c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

}  // namespace tally
