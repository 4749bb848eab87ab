#pragma once
// The events of a scripted run: one JSON object per line on the given stream.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "frame/window_driver.h"

namespace tally::frame {

class ScriptEvents {
 public:
  explicit ScriptEvents(std::ostream& out) : out_(out) {}

  // {"event":"database","connection":...,"dialect":...}: the database the run reads, its
  // connection text with every password as ***.
  void Database(const std::string& connectionText, const std::string& dialect);
  // {"event":"status","text":...}
  void Status(const std::string& text);
  // {"event":"msgbox","title":...,"text":...,"buttons":"ok|okcancel|yesno","answer":...}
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

 private:
  void Write(const std::string& line);
  std::ostream& out_;
};

}  // namespace tally::frame
