#include "summary/template_copy.h"

#include <system_error>

#include "automation/error.h"
#include "summary/runtime_errors.h"

namespace tally::summary {

void CopyTemplateFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) {
    throw Error(errc::kFileNotFound, "File not found: " + from.string());
  }
  const fs::path folder = to.parent_path().empty() ? fs::path(".") : to.parent_path();
  if (!fs::is_directory(folder, ec)) {
    throw Error(errc::kPathNotFound, "Path not found: " + folder.string());
  }
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (!ec) return;
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
    throw Error(errors::kPermissionDenied, "Permission denied: " + to.string());
  }
  throw Error(errors::kPathFileAccessError,
              "Path/File access error: " + to.string() + " (" + ec.message() + ")");
}

}  // namespace tally::summary
