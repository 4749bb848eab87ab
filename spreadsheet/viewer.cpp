#include "spreadsheet/viewer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace tally::sheet {
namespace {

// How long a started viewer may take to fail before we take it as running.
constexpr int kStartupWaitMs = 1000;
constexpr int kCannotStart = 120;
constexpr int kViewerFailed = 121;

std::string& ProgramSetting() {
  static std::string program;
  return program;
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// The file goes to the program as one argument, never through a shell. 0 when it could not
// be started.
pid_t Spawn(const std::string& program, const std::filesystem::path& file) {
  std::string path = file.string();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                          nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

bool Succeeded(int status) {
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

ViewerError::ViewerError(std::filesystem::path file, std::string program, bool started)
    : Error(errc::kApplicationDefined, started ? "\"" + program + "\" could not show the file"
                                               : "cannot start \"" + program + "\""),
      file_(std::move(file)),
      program_(std::move(program)),
      started_(started) {}

void SetViewerProgram(std::string program) {
  ProgramSetting() = std::move(program);
}

std::optional<Viewer> UsableViewer() {
  std::string program = ProgramSetting();
  if (program.empty()) {
    const char* env = std::getenv("TALLY_VIEWER");
    if (env) program = env;
  }
  if (program == "none" || !HasDisplay()) return std::nullopt;
  if (program.empty()) return Viewer{kDesktopOpener, true};
  return Viewer{program, false};
}

void OpenInViewer(const Viewer& viewer, const std::filesystem::path& file) {
  // A child of our own starts the viewer and watches its first moments, then ends: the
  // viewer is left to run on its own and no zombie stays behind.
  pid_t pid = ::fork();
  if (pid < 0) throw ViewerError(file, viewer.program, /*started=*/false);
  if (pid == 0) {
    ::setsid();
    const pid_t shown = Spawn(viewer.program, file);
    if (shown == 0) ::_exit(kCannotStart);
    for (int waited = 0; waited < kStartupWaitMs; waited += 10) {
      int status = 0;
      const pid_t ended = ::waitpid(shown, &status, WNOHANG);
      if (ended == shown) ::_exit(Succeeded(status) ? 0 : kViewerFailed);
      const timespec tick{0, 10'000'000};
      ::nanosleep(&tick, nullptr);
    }
    ::_exit(0);
  }
  const int status = WaitFor(pid);
  if (Succeeded(status)) return;
  const bool started = WIFEXITED(status) && WEXITSTATUS(status) == kViewerFailed;
  throw ViewerError(file, viewer.program, started);
}

void RunViewer(const Viewer& viewer, const std::filesystem::path& file) {
  const pid_t pid = Spawn(viewer.program, file);
  if (pid == 0) throw ViewerError(file, viewer.program, /*started=*/false);
  if (!Succeeded(WaitFor(pid))) throw ViewerError(file, viewer.program, /*started=*/true);
}

}  // namespace tally::sheet
