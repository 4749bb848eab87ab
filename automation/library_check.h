#pragma once
// A plug-in library is looked at before the loader maps it: a truncated or foreign file would
// otherwise end the process with SIGBUS when the loader touches the missing pages.

#include <filesystem>
#include <string>

namespace tally {

// Empty when path holds a shared object for this machine whose header, program headers and
// segments all lie within the file; else why it cannot be loaded ("file too short", ...).
std::string LibraryFileProblem(const std::filesystem::path& path);

// dlopen after LibraryFileProblem; throws Error 429 "cannot load plug-in FILE: REASON".
void* OpenLibraryChecked(const std::filesystem::path& path, int flags);

}  // namespace tally
