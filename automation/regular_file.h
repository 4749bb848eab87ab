#pragma once
// Files that must be regular files (settings, the component registry): opened without
// waiting, so that a FIFO or device put in their place can never hang the program.

#include <filesystem>
#include <optional>
#include <string>

namespace tally {

// What stands at path (links followed) when it is no regular file: "folder", "FIFO",
// "socket" or "device"; "" for a regular file or nothing at all.
std::string NonRegularKind(const std::filesystem::path& path);

// The whole file; nullopt when it is missing, cannot be read or is no regular file (errno
// then says why; 0 for a file of another kind).
std::optional<std::string> ReadRegularFile(const std::filesystem::path& path);

}  // namespace tally
