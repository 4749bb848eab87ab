#pragma once
// Message and input boxes as Qt dialogs, for the window when a QApplication runs.

#include "frame/dialogs.h"

namespace tally::frame {

class QtDialogs : public Dialogs {
 public:
  Answer MessageBox(const std::string& text, Buttons buttons, const std::string& title,
                    Icon icon = Icon::None) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
};

// Without a user to ask: every box takes its default (OK, the first button, the preset
// text), and the box's text goes to standard error so nothing is lost.
class DefaultAnswerDialogs : public Dialogs {
 public:
  Answer MessageBox(const std::string& text, Buttons buttons, const std::string& title,
                    Icon icon = Icon::None) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
};

}  // namespace tally::frame
