#include <system_error>

#include "automation/error.h"
#include "template/template_format.h"

namespace tally::tmpl {

void CopyTemplate(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) {
    throw Error(errc::kFileNotFound, "File not found: " + from.string());
  }
  const fs::path folder = to.parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    throw Error(errc::kPathNotFound, "Path not found: " + folder.string());
  }
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (!ec) return;
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
    throw Error(errc::kPermissionDenied, "Permission denied: " + to.string());
  }
  throw Error(errc::kPathFileAccessError, "Path/File access error copying " + from.string() +
                                              " to " + to.string() + ": " + ec.message());
}

}  // namespace tally::tmpl
