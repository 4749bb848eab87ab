// tallyhost: dispatches on the first word to the commands that registered themselves.

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "automation/error.h"
#include "host/command.h"
#include "host/runtime_dir.h"

namespace tally::host {

namespace {

std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void PrintUsage(std::ostream& out) {
  out << "Usage: tallyhost COMMAND [OPTIONS]\n"
         "       tallyhost COMMAND --help\n\n"
         "The host launcher of the Tallymonth and Tallysum report plug-ins.\n\n"
         "Commands:\n";
  std::vector<Command> sorted = Registry();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  size_t width = 0;
  for (const auto& command : sorted) width = std::max(width, command.name.size());
  for (const auto& command : sorted) {
    out << "  " << command.name << std::string(width - command.name.size() + 2, ' ')
        << command.summary << "\n";
  }
}

}  // namespace

bool RegisterCommand(Command command) {
  auto& commands = Registry();
  auto same = std::find_if(commands.begin(), commands.end(),
                           [&](const Command& c) { return c.name == command.name; });
  if (same != commands.end()) {
    *same = std::move(command);
  } else {
    commands.push_back(std::move(command));
  }
  return true;
}

const std::vector<Command>& Commands() {
  return Registry();
}

}  // namespace tally::host

int main(int argc, char** argv) {
  using tally::host::Commands;
  tally::host::EnsureRuntimeDir();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    tally::host::PrintUsage(std::cerr);
    return 2;
  }
  const std::string& word = args.front();
  if (word == "--help" || word == "-h" || word == "help") {
    tally::host::PrintUsage(std::cout);
    return 0;
  }
  for (const auto& command : Commands()) {
    if (command.name == word) {
      try {
        return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
      } catch (const tally::Error& e) {
        std::cerr << "tallyhost " << word << ": " << e.Report() << "\n";
        return 1;
      } catch (const std::exception& e) {
        std::cerr << "tallyhost " << word << ": " << e.what() << "\n";
        return 1;
      }
    }
  }
  std::cerr << "tallyhost: unknown command '" << word << "'\n\n";
  tally::host::PrintUsage(std::cerr);
  return 2;
}
