// The component registry file: one "ProgID=absolute library path" line per ProgID. Other
// lines (comments, blank lines, entries of other programs) are kept as they stand. Updates
// hold a lock beside the file and replace it by rename, so readers never see half a file.
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "automation/ascii_case.h"
#include "automation/atomic_file.h"
#include "automation/error.h"
#include "automation/file_descriptor.h"
#include "automation/file_lock.h"
#include "automation/registry.h"
#include "automation/regular_file.h"

namespace tally {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void ThrowFileError(const std::string& what, const fs::path& path, int error) {
  throw Error(errc::kPathFileAccessError, "Path/File access error: " + what + " '" + path.string() +
                                              "': " + std::strerror(error));
}

std::string TrimmedLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return std::string(line);
}

struct Entry {
  std::string progId;
  std::string path;
};

// The ProgID and path of an entry line; nullopt for comments and anything else.
std::optional<Entry> ParseLine(const std::string& line) {
  const std::string t = TrimmedLine(line);
  if (t.empty() || t.front() == '#' || t.front() == ';') return std::nullopt;
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return std::nullopt;
  Entry e{TrimmedLine(std::string_view(t).substr(0, eq)),
          TrimmedLine(std::string_view(t).substr(eq + 1))};
  if (e.progId.empty()) return std::nullopt;
  return e;
}

// A folder, FIFO or device in the registry's place is refused by name: nothing waits on it.
void CheckRegistryKind(const fs::path& file) {
  if (const std::string problem = RegistryFileProblem(file); !problem.empty()) {
    throw Error(errc::kPathFileAccessError, "Path/File access error: " + problem);
  }
}

std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::error_code ec;
  if (!fs::exists(file, ec)) return lines;
  CheckRegistryKind(file);
  const std::optional<std::string> text = ReadRegularFile(file);
  if (!text) ThrowFileError("cannot read the component registry", file, errno);
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    lines.push_back(text->substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void CheckProgId(const std::string& progId) {
  const bool bad = progId.empty() || progId.find_first_of("=\r\n#;") != std::string::npos ||
                   TrimmedLine(progId) != progId;
  if (bad) {
    throw Error(errc::kInvalidArgument,
                "Invalid procedure call or argument: ProgID '" + progId + "' cannot be registered");
  }
}

// Holds an exclusive lock on "<registry>.lock" for the duration of an update; a holder that
// keeps it longer than this (a stopped process) makes the update fail instead of hang.
constexpr std::chrono::seconds kRegistryLockWait{10};
class RegistryLock {
 public:
  explicit RegistryLock(const fs::path& registry)
      : fd_(::open((registry.string() + ".lock").c_str(),
                   O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644)) {
    if (fd_.Get() < 0) ThrowFileError("cannot lock the component registry", registry, errno);
    struct stat info {};
    if (::fstat(fd_.Get(), &info) != 0 || !S_ISREG(info.st_mode))
      ThrowFileError("cannot lock the component registry", registry, EINVAL);
    if (const int error = LockWithin(fd_.Get(), kRegistryLockWait))
      ThrowFileError("cannot lock the component registry", registry, error);
  }

 private:
  FileDescriptor fd_;
};

void WriteAtomically(const fs::path& file, const std::vector<std::string>& lines) {
  std::string content;
  for (const auto& line : lines) content += line + "\n";
  try {
    WriteFileAtomically(file, content);
  } catch (const FileWriteError& e) {
    ThrowFileError("cannot write the component registry", file, e.ErrorNumber());
  }
}

template <class Change>
void UpdateRegistry(Change change) {
  const fs::path file = RegistryFilePath();
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) ThrowFileError("cannot create the folder of the component registry", file, ec.value());
  CheckRegistryKind(file);
  RegistryLock lock(file);
  std::vector<std::string> lines = ReadLines(file);
  change(lines);
  WriteAtomically(file, lines);
}

// Removes the entry lines of these ProgIDs; other lines stay in place.
void RemoveEntries(std::vector<std::string>& lines, const std::vector<std::string>& progIds) {
  std::erase_if(lines, [&](const std::string& line) {
    const auto entry = ParseLine(line);
    if (!entry) return false;
    for (const auto& id : progIds) {
      if (SameLetters(id, entry->progId)) return true;
    }
    return false;
  });
}

}  // namespace

fs::path RegistryFilePath() {
  if (const char* explicit_file = std::getenv("TALLY_REGISTRY"); explicit_file && *explicit_file) {
    return fs::absolute(explicit_file);
  }
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return fs::path(config) / "tally" / "components.reg";
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  if (!home || !*home) {
    throw Error(errc::kPathNotFound,
                "Path not found: no home folder for the component registry (set TALLY_REGISTRY)");
  }
  return fs::path(home) / ".config" / "tally" / "components.reg";
}

std::string RegistryFileProblem(const fs::path& file) {
  const std::string kind = NonRegularKind(file);
  if (kind.empty()) return {};
  return "the component registry '" + file.string() + "' is a " + kind +
         ", not a file: remove it, or name another file with TALLY_REGISTRY";
}

void RegisterLibrary(const std::vector<std::string>& progIds, const fs::path& library) {
  for (const auto& id : progIds) CheckProgId(id);
  const fs::path absolute = fs::absolute(library).lexically_normal();
  if (absolute.string().find_first_of("\r\n") != std::string::npos) {
    throw Error(errc::kInvalidArgument,
                "Invalid procedure call or argument: library path has a line break");
  }
  UpdateRegistry([&](std::vector<std::string>& lines) {
    RemoveEntries(lines, progIds);
    for (const auto& id : progIds) lines.push_back(id + "=" + absolute.string());
  });
}

void UnregisterLibrary(const std::vector<std::string>& progIds) {
  if (!fs::exists(RegistryFilePath())) return;
  UpdateRegistry([&](std::vector<std::string>& lines) { RemoveEntries(lines, progIds); });
}

std::optional<fs::path> RegisteredLibrary(const std::string& progId) {
  std::optional<fs::path> found;
  for (const auto& line : ReadLines(RegistryFilePath())) {
    const auto entry = ParseLine(line);
    if (entry && SameLetters(entry->progId, progId)) found = fs::path(entry->path);
  }
  return found;
}

fs::path LibraryPathOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) {
    throw Error(errc::kFileNotFound, "File not found: no shared library holds the given address");
  }
  std::error_code ec;
  fs::path path = fs::canonical(info.dli_fname, ec);
  if (ec) path = fs::absolute(info.dli_fname).lexically_normal();
  return path;
}

}  // namespace tally
