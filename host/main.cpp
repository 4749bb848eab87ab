// tallyhost: dispatches on the first word to the commands that registered themselves.

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "automation/error.h"
#include "host/cli_text.h"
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
         "       tallyhost COMMAND --help | tallyhost help COMMAND\n"
         "       tallyhost --version\n\n"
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
  out << "\nExit status: 0 done, 1 failed, 2 usage error, 3 export refused, 4 export cancelled.\n";
}

const Command* Find(const std::string& name) {
  for (const auto& command : Registry()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

int RunCommand(const Command& command, const std::vector<std::string>& args) {
  int code = kExitFailed;
  try {
    code = command.run(args);
  } catch (const Error& e) {
    std::cerr << "tallyhost " << command.name << ": " << ErrorText(e) << "\n";
    code = kExitFailed;
  } catch (const std::exception& e) {
    std::cerr << "tallyhost " << command.name << ": " << e.what() << "\n";
    code = kExitFailed;
  }
  // Output a script could not read is a failure, whatever the command made of it.
  if (!StandardOutputWritten(command.name) && code == kExitOk) code = kExitFailed;
  return code;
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
  using namespace tally::host;
  EnsureRuntimeDir();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageFailure("", "missing command");
  const std::string& word = args.front();
  const bool helpAlone =
      word == "help" && (args.size() == 1 || args[1] == "--help" || args[1] == "-h");
  if (word == "--help" || word == "-h" || helpAlone) {
    PrintUsage(std::cout);
    return StandardOutputWritten("") ? kExitOk : kExitFailed;
  }
  if (word == "--version") {
    std::cout << "tallyhost " << TALLY_VERSION << "\n";
    return StandardOutputWritten("") ? kExitOk : kExitFailed;
  }
  if (word == "help") {
    if (args.size() > 2) return UsageFailure("help", "expects one COMMAND");
    const Command* command = Find(args[1]);
    if (!command) return UsageFailure("", "unknown command '" + args[1] + "'");
    return RunCommand(*command, {"--help"});
  }
  const Command* command = Find(word);
  if (!command) {
    return UsageFailure(
        "", (word.starts_with("-") ? "unknown option '" : "unknown command '") + word + "'");
  }
  return RunCommand(*command, std::vector<std::string>(args.begin() + 1, args.end()));
}
