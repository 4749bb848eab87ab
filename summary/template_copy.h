#pragma once
// The copy of the template that the generator opens and fills.

#include <filesystem>

namespace tally::summary {

// Copies from to to, replacing a file of that name. Error 53 (file not found) when from is
// missing, 76 (path not found) when to's folder is missing, 70 (permission denied), else 75
// (path/file access error); each names the path.
void CopyTemplateFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tally::summary
