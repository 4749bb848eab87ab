#pragma once
// How the plug-ins talk to the user: message boxes, input boxes and a progress bar. The
// Qt window implements these with real dialogs; scripted runs and tests answer from a queue.

#include <cstdint>
#include <optional>
#include <string>

namespace tally::frame {

enum class Buttons { Ok, OkCancel, YesNo };
enum class Icon { None, Information, Question, Exclamation, Critical };
enum class Answer { Ok, Cancel, Yes, No };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual Answer MessageBox(const std::string& text, Buttons buttons, const std::string& title,
                            Icon icon = Icon::None) = 0;
  // nullopt when the user cancels; the empty text when OK is pressed on an empty box.
  virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                              const std::string& defaultText) = 0;
};

class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetRange(int32_t min, int32_t max) = 0;
  virtual void SetValue(int32_t value) = 0;
};

}  // namespace tally::frame
