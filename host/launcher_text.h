#pragma once
// The launcher's own messages to the clerk (on standard error and in its boxes), in the
// interface language. Usage mistakes of the command line stay English, like --help.

#include <cstdint>
#include <string>
#include <vector>

namespace tally::host {

enum class LauncherMessage {
  kCannotOpenDatabase,    // %1 the connection (password masked), %2 the driver's reason
  kNoHostTables,          // %1 the connection, %2 the reason
  kCannotWriteFile,       // %1 the file
  kCannotReadScript,      // %1 the reason, %2 the script
  kPluginFolderNotFound,  // %1 the folder
  kNoReportMade,          // %1 the outcome
  kNoDepartment,
  kCannotWriteOutput,
};

// The message in `language` (1028 traditional, 2052 simplified Chinese), each %N replaced by
// arguments[N-1].
std::string LauncherText(LauncherMessage message, int16_t language,
                         const std::vector<std::string>& arguments = {});
// The same in the interface language of this process.
std::string LauncherText(LauncherMessage message, const std::vector<std::string>& arguments = {});

}  // namespace tally::host
