#include "host/export_log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "database/connection_text.h"

namespace tally::host {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// A value on one line and without the field separator.
std::string Field(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string SystemUser() {
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
    return entry->pw_name;
  }
  return std::to_string(getuid());
}

std::string LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

}  // namespace

std::filesystem::path ExportLogPath() {
  std::filesystem::path state = Environment("XDG_STATE_HOME");
  // A relative value is to be ignored, as the base directory rules say.
  if (state.empty() || state.is_relative()) {
    std::string home = Environment("HOME");
    if (home.empty()) {
      if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir) {
        home = entry->pw_dir;
      }
    }
    state = std::filesystem::path(home) / ".local" / "state";
  }
  return state / "tally" / "exports.log";
}

void AppendExportLog(const ExportLogEntry& entry, std::ostream& warnings) {
  const std::filesystem::path path = ExportLogPath();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (std::filesystem::file_size(path, ec) >= kExportLogLimit && !ec) {
    std::filesystem::path older = path;
    older += ".1";
    std::filesystem::rename(path, older, ec);
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", entry.seconds);
  const std::string line = Field(LocalTime()) + "\tuser=" + Field(SystemUser()) +
                           "\thostuser=" + Field(entry.user) + "\tplugin=" + Field(entry.plugin) +
                           "\ttemplate=" + Field(entry.templ) +
                           "\tdatabase=" + Field(db::MaskedConnectionText(entry.database)) +
                           "\toutcome=" + Field(entry.outcome) + "\tpath=" + Field(entry.path) +
                           "\tseconds=" + seconds + "\n";
  // One write on a file opened for appending: lines of exports running at once never mix.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    warnings << "tallyhost: warning: cannot write the export log " << path.string() << ": "
             << std::strerror(errno) << "\n";
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace tally::host
