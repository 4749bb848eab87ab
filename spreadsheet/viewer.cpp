#include "spreadsheet/viewer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "automation/error.h"

extern char** environ;

namespace tally::sheet {
namespace {

std::string& ProgramSetting() {
  static std::string program;
  return program;
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// The file goes to the program as one argument, never through a shell.
pid_t Spawn(const std::string& program, const std::filesystem::path& file) {
  std::string path = file.string();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                          nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0)
    throw Error(errc::kApplicationDefined,
                "cannot start the viewer \"" + program + "\" for " + path);
  return pid;
}

}  // namespace

void SetViewerProgram(std::string program) {
  ProgramSetting() = std::move(program);
}

std::optional<std::string> UsableViewer() {
  std::string program = ProgramSetting();
  if (program.empty()) {
    const char* env = std::getenv("TALLY_VIEWER");
    if (env) program = env;
  }
  if (program.empty() || !HasDisplay()) return std::nullopt;
  return program;
}

void OpenInViewer(const std::string& program, const std::filesystem::path& file) {
  // A child of our own that starts the viewer and ends, so no zombie stays behind.
  pid_t pid = ::fork();
  if (pid < 0)
    throw Error(errc::kApplicationDefined, "cannot start the viewer for " + file.string());
  if (pid == 0) {
    ::setsid();
    try {
      Spawn(program, file);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Error(errc::kApplicationDefined,
                "cannot start the viewer \"" + program + "\" for " + file.string());
}

void RunViewer(const std::string& program, const std::filesystem::path& file) {
  pid_t pid = Spawn(program, file);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace tally::sheet
