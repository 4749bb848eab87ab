#pragma once
// The events of a scripted run: one JSON object per line on the given stream.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "frame/window_driver.h"

namespace tally::frame {

// An employee of the list: the number and the rest of the list item.
struct ListedEmployee {
  std::string id;
  std::string name;
};

// What the last export of a run came to.
struct ExportSummary {
  std::string outcome = "none";             // made, failed, refused, cancelled, none
  std::optional<int32_t> result;            // the generator's result; none when it was never called
  std::optional<std::string> path;          // the report, when one was made
  std::optional<std::string> unfilledCopy;  // what a failed export leaves at the output path
  int32_t blocks = 0;
  int32_t sent = 0;
  std::vector<ListedEmployee> leftOut;  // sent, but without attendance rows in the period
  std::string status;                   // the window's status text afterwards
};

class ScriptEvents {
 public:
  explicit ScriptEvents(std::ostream& out) : out_(out) {}

  // {"event":"database","connection":...,"dialect":...}: the database the run reads, its
  // connection text with every password as ***.
  void Database(const std::string& connectionText, const std::string& dialect);
  // {"event":"status","text":...}
  void Status(const std::string& text);
  // {"event":"msgbox","title":...,"text":...,"buttons":"ok|okcancel|yesno","answer":...}
  // and "error":N when the text is an error report ("N:description").
  void MessageBox(const std::string& title, const std::string& text, const std::string& buttons,
                  const std::string& answer);
  // {"event":"inputbox","title":...,"prompt":...,"default":...,"answer":...|null}
  void InputBox(const std::string& title, const std::string& prompt, const std::string& defaultText,
                const std::optional<std::string>& answer);
  // {"event":"progress","value":N,"max":N}
  void Progress(int32_t value, int32_t max);
  // {"event":"report","result":N,"path":...}
  void Report(int32_t result, const std::string& path);
  // {"event":"state",...}: the window's snapshot.
  void State(const WindowState& state);
  // {"event":"done","outcome":...,"result":N|null,"path":...|null,...}: the last event.
  void Done(const ExportSummary& summary);

 private:
  void Write(const std::string& line);
  std::ostream& out_;
};

}  // namespace tally::frame
