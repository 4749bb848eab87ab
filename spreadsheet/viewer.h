#pragma once
// The desktop's spreadsheet viewer: the program set by SetViewerProgram, else $TALLY_VIEWER.
// Used only where there is a display; scripted runs and tests set none.

#include <filesystem>
#include <optional>
#include <string>

namespace tally::sheet {

void SetViewerProgram(std::string program);  // "" returns to $TALLY_VIEWER
// The program to use now, or nullopt when none is set or there is no display.
std::optional<std::string> UsableViewer();

// Starts the viewer on the file and returns at once (the viewer outlives us).
void OpenInViewer(const std::string& program, const std::filesystem::path& file);
// Runs the viewer on the file and returns when it ends.
void RunViewer(const std::string& program, const std::filesystem::path& file);

}  // namespace tally::sheet
