#pragma once
// Writing a file so that its name never shows a half-written file: the bytes go to a hidden
// temporary file in the target's folder, which replaces the target only once complete. A
// failed write removes the temporary and leaves the target as it was; temporaries that a
// killed run left behind are removed by the next write into that folder.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "automation/error.h"

namespace tally {

// A failed file write: Error 75 (70 when permission is refused) whose description names the
// target file and the operating system's reason; ErrorNumber() is that errno.
class FileWriteError : public Error {
 public:
  FileWriteError(const std::filesystem::path& target, const std::string& what, int errorNumber);
  int ErrorNumber() const { return errorNumber_; }

 private:
  int errorNumber_;
};

class AtomicFile {
 public:
  // Creates the temporary file beside target (after removing stale ones there).
  explicit AtomicFile(std::filesystem::path target);
  // Removes the temporary unless Commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::string_view bytes);
  // Syncs the bytes, gives the file the target's permissions (or the usual ones for a new
  // file) and renames it over the target.
  void Commit();

  const std::filesystem::path& Target() const { return target_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

 private:
  [[noreturn]] void Fail(const std::string& what, int errorNumber);
  void Discard();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
};

// The whole file in one go through AtomicFile.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);
// A copy of from at to, replacing to; Error 53 when from cannot be read.
void CopyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

// True for names only AtomicFile gives its temporaries.
bool IsAtomicTemporaryName(std::string_view fileName);
// Removes the temporaries in folder that no live writer holds and that are older than this
// process; returns how many went.
int RemoveStaleTemporaries(const std::filesystem::path& folder);

}  // namespace tally
