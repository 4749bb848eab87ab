#pragma once
// A file's whole content, for comparing what a test wrote.

#include <filesystem>
#include <string>

namespace tally::testing {

// The bytes of the file as they stand; empty when it cannot be read.
std::string FileBytes(const std::filesystem::path& path);

}  // namespace tally::testing
