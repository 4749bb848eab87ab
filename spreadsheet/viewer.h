#pragma once
// Handing finished files to the user: the program set by SetViewerProgram, else
// $TALLY_VIEWER, else the desktop's opener (xdg-open), which starts the program the desktop
// has for that type of file. "none" opens nothing. Nothing is started without a display.

#include <filesystem>
#include <optional>
#include <string>

#include "automation/error.h"

namespace tally::sheet {

// The file was saved, but the viewer could not show it: missing, or it failed.
class ViewerError : public Error {
 public:
  // started: the viewer ran but could not show the file; else it could not be started.
  ViewerError(std::filesystem::path file, std::string program, bool started);
  const std::filesystem::path& File() const { return file_; }
  const std::string& Program() const { return program_; }
  bool Started() const { return started_; }

 private:
  std::filesystem::path file_;
  std::string program_;
  bool started_;
};

struct Viewer {
  std::string program;
  // The desktop's opener hands the file on and returns; a viewer of our own setting is
  // waited for where the file is a temporary one (print preview).
  bool desktopOpener = false;
};

inline constexpr const char* kDesktopOpener = "xdg-open";

void SetViewerProgram(std::string program);  // "" returns to $TALLY_VIEWER
// The viewer to use now, or nullopt: no display, or "none".
std::optional<Viewer> UsableViewer();

// Starts the viewer on the file and returns once it runs (the viewer outlives us). Throws
// ViewerError when it cannot be started or ends at once with a failure.
void OpenInViewer(const Viewer& viewer, const std::filesystem::path& file);
// Runs the viewer on the file and returns when it ends; ViewerError as above.
void RunViewer(const Viewer& viewer, const std::filesystem::path& file);

}  // namespace tally::sheet
