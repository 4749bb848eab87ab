/*
 * Copies a template file and reports each refusal as an error that names the path: the source and
 * the target folder are tested first, then the copy is made and its write errors are translated.
 */
#include <cstring>
#include <system_error>

#include "automation/atomic_file.h"
#include "automation/error.h"
#include "template/template_format.h"

namespace tally::tmpl {

void CopyTemplate(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // With ec a failed query does not throw; it counts as a missing file.
  if (!fs::is_regular_file(from, ec)) {
    throw Error(errc::kFileNotFound, "File not found: " + from.string());
  }
  const fs::path folder = to.parent_path();
  // A bare file name has an empty parent path, so there is no folder to test.
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    throw Error(errc::kPathNotFound, "Path not found: " + folder.string());
  }
  // Through a temporary file: a full disk or a kill never leaves a truncated copy at to.
  try {
    CopyFileAtomically(from, to);
  } catch (const FileWriteError& e) {
    if (e.Number() == errc::kPermissionDenied) {
      throw Error(errc::kPermissionDenied, "Permission denied: " + to.string());
    }
    throw Error(errc::kPathFileAccessError, "Path/File access error copying " + from.string() +
                                                " to " + to.string() + ": " +
                                                std::strerror(e.ErrorNumber()));
  }
}

}  // namespace tally::tmpl
