#pragma once
// The sample application folder: DIR/plugins (both plug-in libraries), DIR/Model (the sample
// templates), DIR/system/public.sys (settings) and DIR/host.db (the sample database), with the
// plug-ins registered in the component registry.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "samples/sample_database.h"

namespace tally::samples {

struct ApplicationSources {
  std::filesystem::path pluginDir;     // where libTallymonth.so and libTallysum.so were built
  std::filesystem::path templatesDir;  // the sample templates
  bool registerPlugins = true;         // self-register the copied libraries
};

struct ApplicationReport {
  SampleCounts database;
  std::vector<std::filesystem::path> plugins;    // copied into DIR/plugins
  std::vector<std::filesystem::path> templates;  // copied into DIR/Model
  std::vector<std::string> registered;           // ProgIDs registered
  std::vector<std::string> warnings;             // parts left out, and why
};

// The plug-in libraries and the ProgID each serves.
struct PluginLibrary {
  const char* file;
  const char* progId;
};
inline constexpr PluginLibrary kPluginLibraries[] = {{"libTallymonth.so", "Tallymonth.KQ"},
                                                     {"libTallysum.so", "Tallysum.KQ"}};

// Writes or refreshes the folder; files already there that the sample does not name are kept.
// A plug-in or template that is not there to copy is left out with a warning. Error when the
// folder or the database cannot be written.
ApplicationReport WriteSampleApplication(const std::filesystem::path& dir,
                                         const SampleOptions& options,
                                         const ApplicationSources& sources);

// The settings file the sample starts with: the monthly period from the 26th to the 25th, and
// the titles of the sample summary reports.
std::string SampleSettingsText();

}  // namespace tally::samples
