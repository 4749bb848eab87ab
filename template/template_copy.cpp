#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "automation/atomic_file.h"
#include "automation/error.h"
#include "automation/file_descriptor.h"
#include "template/template_format.h"

namespace tally::tmpl {
namespace {

namespace fs = std::filesystem;

std::string MiB(uint64_t bytes) {
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

[[noreturn]] void Refuse(const fs::path& from, const std::string& why) {
  throw TemplateRefused(errc::kApplicationDefined, from.string() + ": " + why);
}

// The file's first bytes say whether it can be a workbook at all.
void CheckSignature(const fs::path& from, std::string_view head) {
  static constexpr std::string_view kZip = "PK\x03\x04";
  static constexpr std::string_view kCompoundFile = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (head.empty()) Refuse(from, "the file is empty");
  if (head.substr(0, kZip.size()) == kZip || head.substr(0, kCompoundFile.size()) == kCompoundFile)
    return;
  Refuse(from, "not a workbook (neither an .xlsx zip nor an .xls compound file)");
}

[[noreturn]] void CopyFailed(const fs::path& from, const fs::path& to, const FileWriteError& e) {
  if (e.Number() == errc::kPermissionDenied)
    throw Error(errc::kPermissionDenied, "Permission denied: " + e.Description());
  throw Error(errc::kPathFileAccessError, "Path/File access error copying " + from.string() +
                                              " to " + to.string() + ": " +
                                              std::strerror(e.ErrorNumber()));
}

// to, then to with "_2", "_3", ... before its extension.
fs::path Candidate(const fs::path& to, int attempt) {
  if (attempt == 1) return to;
  fs::path name = to.stem();
  name += "_" + std::to_string(attempt);
  name += to.extension();
  return to.parent_path() / name;
}

// Puts the finished temporary file at the first free name; a report that another export put
// there stays as it is.
fs::path PlaceExclusively(const fs::path& temporary, const fs::path& to) {
  for (int attempt = 1; attempt <= kMaxReportNameAttempts; ++attempt) {
    const fs::path candidate = Candidate(to, attempt);
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) ==
        0)
      return candidate;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS)
      throw FileWriteError(candidate, "cannot put the file in place", errno);
    // A file system without the exclusive rename: a hard link is just as exclusive.
    if (::link(temporary.c_str(), candidate.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return candidate;
    }
    if (errno == EEXIST) continue;
    throw FileWriteError(candidate, "cannot put the file in place", errno);
  }
  throw Error(errc::kFileAlreadyExists, "File already exists: " + to.string() + " and the next " +
                                            std::to_string(kMaxReportNameAttempts - 1) +
                                            " names after it are taken");
}

// The template opened without waiting (a FIFO or device named as a template must not hang
// the run), measured and its first bytes read: refused unless it can be a workbook.
class OpenedTemplate {
 public:
  explicit OpenedTemplate(const fs::path& from)
      : from_(from), fd_(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    struct stat info {};
    if (fd_.Get() < 0 || ::fstat(fd_.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
      throw Error(errc::kFileNotFound, "File not found: " + from.string());
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxTemplateBytes) {
      Refuse(from, "too large for a template: " + MiB(static_cast<uint64_t>(info.st_size)) + " > " +
                       MiB(kMaxTemplateBytes));
    }
    head_.resize(8);
    size_t have = 0;
    while (have < head_.size()) {
      const size_t n = Read(head_.data() + have, head_.size() - have);
      if (n == 0) break;
      have += n;
    }
    head_.resize(have);
    CheckSignature(from, head_);
  }

  const std::string& Head() const { return head_; }

  // Up to size bytes after those read so far; 0 at the end.
  size_t Read(char* into, size_t size) {
    for (;;) {
      const ssize_t n = ::read(fd_.Get(), into, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) {
        throw Error(errc::kPathFileAccessError, "Path/File access error reading " + from_.string() +
                                                    ": " + std::strerror(errno));
      }
    }
  }

 private:
  fs::path from_;
  FileDescriptor fd_;
  std::string head_;
};

}  // namespace

void CheckTemplateFile(const fs::path& path) {
  const OpenedTemplate opened(path);
}

fs::path CopyTemplate(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  OpenedTemplate in(from);
  const fs::path folder = to.parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    throw Error(errc::kPathNotFound, "Path not found: " + folder.string());
  }
  std::string chunk(1 << 20, '\0');
  const size_t have = in.Head().size();
  // Through a temporary file: a full disk or a kill never leaves a truncated copy at to.
  try {
    AtomicFile copy(to);
    copy.Write(in.Head());
    uint64_t copied = have;
    while (const size_t n = in.Read(chunk.data(), chunk.size())) {
      copied += n;
      if (copied > kMaxTemplateBytes)  // grown since it was measured
        Refuse(from, "too large for a template: more than " + MiB(kMaxTemplateBytes));
      copy.Write(std::string_view(chunk.data(), n));
    }
    // The bytes are not synced here: the report's own save, which replaces them, is.
    return PlaceExclusively(copy.TemporaryPath(), to);
  } catch (const FileWriteError& e) {
    CopyFailed(from, to, e);
  }
}

}  // namespace tally::tmpl
