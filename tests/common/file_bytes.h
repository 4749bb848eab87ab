#pragma once
// A file's whole content, for comparing what a test wrote.

#include <filesystem>
#include <string>

namespace tally::testing {

// The bytes of the file as they stand; empty when it cannot be read.
std::string FileBytes(const std::filesystem::path& path);

// Writes bytes as the whole file, replacing it; false when it cannot be written.
bool WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tally::testing
