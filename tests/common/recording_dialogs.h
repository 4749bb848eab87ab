#pragma once
// Dialogs for tests of the confirm commands and generators: every box is recorded and
// answered from a queue, as a user would answer it.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "frame/dialogs.h"

namespace tally::testing {

struct ShownBox {
  std::string text;
  std::string title;
  frame::Buttons buttons = frame::Buttons::Ok;
  frame::Icon icon = frame::Icon::None;
};

struct ShownInput {
  std::string prompt;
  std::string title;
  std::string preset;
};

// Records every box; OK-only boxes answer OK, others take the next queued reply or their
// first button; input boxes take the next queued answer or their preset text.
class RecordingDialogs : public frame::Dialogs {
 public:
  frame::Answer MessageBox(const std::string& text, frame::Buttons buttons,
                           const std::string& title, frame::Icon icon) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;

  std::vector<ShownBox> boxes;
  std::vector<ShownInput> inputs;
  std::deque<frame::Answer> replies;
  std::deque<std::optional<std::string>> answers;
};

}  // namespace tally::testing
