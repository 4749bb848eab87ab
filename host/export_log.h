#pragma once
// The launcher's record of exports, for whoever is asked later what the last export did: one
// line per export in $XDG_STATE_HOME/tally/exports.log (~/.local/state/tally/exports.log),
// rotated to exports.log.1 once it reaches a fixed size.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

namespace tally::host {

inline constexpr std::uintmax_t kExportLogLimit = 1024 * 1024;

struct ExportLogEntry {
  std::string user;      // the signed-in user the plug-in was given
  std::string plugin;    // the ProgID
  std::string templ;     // the template's file name, or "?" when it cannot be told
  std::string database;  // the connection text, passwords masked
  std::string outcome;   // made, failed, refused, cancelled
  std::string path;      // the report or the unfilled copy, or empty
  double seconds = 0;    // how long the export took
};

std::filesystem::path ExportLogPath();

// Appends one line (time, system user, then the entry's fields, tab-separated as key=value).
// A log that cannot be written is a warning on `warnings`, never a failed export.
void AppendExportLog(const ExportLogEntry& entry, std::ostream& warnings);

}  // namespace tally::host
