#include "host/cli_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "host/launcher_text.h"

namespace tally::host {

std::string ErrorText(const Error& error) {
  return error.Description() + " (error " + std::to_string(error.Number()) + ")";
}

int UsageFailure(const std::string& command, const std::string& message) {
  const std::string name = command.empty() ? "tallyhost" : "tallyhost " + command;
  std::cerr << name << ": " << message << "\nTry '" << name << " --help'.\n";
  return kExitUsage;
}

namespace {
int firstOutputError = 0;
}  // namespace

void NoteOutputError(int reason) {
  if (firstOutputError == 0) firstOutputError = reason;
}

bool StandardOutputWritten(const std::string& command) {
  // A stream that failed already keeps the reason of its failed write in errno.
  if (!std::cout) NoteOutputError(errno);
  errno = 0;
  std::cout.flush();
  const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return true;
  const int reason = firstOutputError != 0 ? firstOutputError : errno;
  const std::string name = command.empty() ? "tallyhost" : "tallyhost " + command;
  std::cerr << name << ": " << LauncherText(LauncherMessage::kCannotWriteOutput)
            << (reason != 0 ? std::string("：") + std::strerror(reason) : std::string()) << "\n";
  return false;
}

}  // namespace tally::host
