#pragma once
// Where the running tallyhost finds what it hands out: the build tree's bin/ and lib/, or an
// installed prefix's bin/, lib/tally/ and share/tally/, wherever that prefix has been moved.

#include <filesystem>

namespace tally::host {

// The folder of the running program.
std::filesystem::path ProgramFolder();
// The plug-in libraries: PREFIX/lib/tally when installed, else the build's lib folder.
std::filesystem::path PluginLibraryFolder();
// The sample templates: PREFIX/share/tally/templates when installed, else the source tree's.
std::filesystem::path SampleTemplatesFolder();

}  // namespace tally::host
