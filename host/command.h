#pragma once
// Subcommands of tallyhost register themselves here; main.cpp dispatches on the first word.

#include <functional>
#include <string>
#include <vector>

namespace tally::host {

struct Command {
  std::string name;     // "sample", "sheet", "template", "show", "run", "demo"
  std::string summary;  // one line for `tallyhost --help`
  // Arguments after the command word; returns the exit code. Prints its own --help.
  std::function<int(const std::vector<std::string>& args)> run;
};

// Called from a static registrar in each <name>_command.cpp.
bool RegisterCommand(Command command);
const std::vector<Command>& Commands();

}  // namespace tally::host
