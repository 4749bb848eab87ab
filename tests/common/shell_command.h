#pragma once
// Running an outside checker (python3 with openpyxl or xlrd, LibreOffice) from a test.

#include <string>

namespace tally::testing {

// The text in apostrophes for /bin/sh, so that a path or argument stays one word.
std::string ShellQuoted(const std::string& text);

struct CommandResult {
  int status = -1;  // the exit code; -1 when the command could not run or was killed
  std::string output;
};

// Runs the command through /bin/sh and collects its standard output.
CommandResult RunCommand(const std::string& command);

}  // namespace tally::testing
