#pragma once
// The interpreter of the launcher's run mode: one action per line drives the plug-in's
// selection window, and what the window shows comes back as events.
//
//   year N | month N            set a spinner (a value it refuses is refused)
//   begin YYYY-MM-DD | end ...  set a date picker
//   node KEY                    click the tree node with that key
//   select I ... | none | all   replace the list's selection (0-based indices)
//   empid TEXT | employee TEXT  type into a search box
//   enter empid|employee        press Enter there
//   wagetype TEXT | title TEXT  the summary window's boxes
//   answer [TEXT] | answer-cancel       queue the next input-box answer
//   reply ok|cancel|yes|no      queue the next message-box button
//   confirm | dump | close
//
// '#' starts a comment; a TEXT argument is the rest of the line.

#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "frame/window_driver.h"
#include "host/script_events.h"
#include "host/scripted_dialogs.h"

namespace tally::frame {

// A script that cannot run on: an unknown action, a bad argument, a node key that does
// not exist. Carries the 1-based line number.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message);
  int Line() const { return line_; }

 private:
  int line_;
};

class ScriptDriver {
 public:
  ScriptDriver(WindowDriver& window, ScriptedDialogs& dialogs, ScriptEvents& events,
               std::ostream& warnings);

  // Runs between actions (the launcher lets Qt process its pending events there).
  void SetIdle(std::function<void()> idle) { idle_ = std::move(idle); }
  // Run around each confirm action (the launcher watches what the export made).
  void SetConfirmHooks(std::function<void()> before, std::function<void()> after) {
    beforeConfirm_ = std::move(before);
    afterConfirm_ = std::move(after);
  }

  // Runs every line; at the end a window still open is closed (unless told otherwise), as a
  // host does when it quits. Throws ScriptError.
  void Run(std::istream& script, bool closeAtEnd = true);
  // One line (without its line break); false when it was blank or a comment.
  bool Execute(const std::string& line, int lineNumber);

 private:
  void RequireOpen(int lineNumber, const std::string& action) const;

  WindowDriver& window_;
  ScriptedDialogs& dialogs_;
  ScriptEvents& events_;
  std::ostream& warnings_;
  std::function<void()> idle_;
  std::function<void()> beforeConfirm_;
  std::function<void()> afterConfirm_;
};

}  // namespace tally::frame
