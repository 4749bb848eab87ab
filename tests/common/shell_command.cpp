/*
 * Builds shell-ready words and runs commands through a pipe, giving back the exit code with the
 * output.
 */
#include "tests/common/shell_command.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>

namespace tally::testing {

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped apostrophe and opens them again: it's becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return result;
  std::array<char, 65536> buffer{};
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
    result.output.append(buffer.data(), got);
  }
  // release() gives up ownership first, so the deleter does not close the pipe twice.
  const int status = ::pclose(pipe.release());
  if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace tally::testing
