#pragma once
// File-system helpers of the confirm commands: folder creation, deletion by pattern and
// listing by pattern. Names match without regard to letter case and are listed in name
// order, so runs are repeatable.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tally::frame {

// True when name matches the wildcard pattern ('*' any run, '?' one character), ASCII
// letters compared without regard to case. A pattern ending in ".xls" also matches the
// same name ending in ".xlsx", as the classic short-name matching did.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Names (without folder) of the regular files in folder that match pattern, in name order.
// A missing or unreadable folder gives the empty list.
std::vector<std::string> ListMatching(const std::filesystem::path& folder,
                                      std::string_view pattern);

// True when the folder exists and holds at least one entry.
bool FolderHasFiles(const std::filesystem::path& folder);

// Creates the folder (and missing parents). Every failure is ignored.
void EnsureFolder(const std::filesystem::path& folder) noexcept;

// Deletes every file that matches the pattern's last part in the pattern's folder, e.g.
// "/app/Excel/考勤月報表*.xls". Every failure is ignored.
void DeleteIfPresent(const std::filesystem::path& pattern) noexcept;

// A text naming paths the host's way ("\..\Model") with this platform's separator instead.
std::string WithPlatformSeparators(std::string text);

}  // namespace tally::frame
