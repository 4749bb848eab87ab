#include "host/install_layout.h"

namespace fs = std::filesystem;

namespace tally::host {

fs::path ProgramFolder() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path() : self.parent_path();
}

fs::path PluginLibraryFolder() {
  const fs::path installed = (ProgramFolder() / ".." / "lib" / "tally").lexically_normal();
  std::error_code error;
  if (fs::is_regular_file(installed / "libTallymonth.so", error)) return installed;
  return (ProgramFolder() / ".." / "lib").lexically_normal();
}

fs::path SampleTemplatesFolder() {
  fs::path installed = ProgramFolder() / ".." / "share" / "tally" / "templates";
  std::error_code error;
  if (fs::is_directory(installed, error)) return installed.lexically_normal();
#ifdef TALLY_SOURCE_DIR
  return fs::path(TALLY_SOURCE_DIR) / "samples" / "templates";
#else
  return installed.lexically_normal();
#endif
}

}  // namespace tally::host
