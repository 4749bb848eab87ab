/*
 * Plays the user for code that opens dialogs. Each call first logs what was shown, then takes its
 * reply from the front of a queue, so a test fills the queues beforehand and reads the logs
 * afterwards.
 */
#include "tests/common/recording_dialogs.h"

namespace tally::testing {

frame::Answer RecordingDialogs::MessageBox(const std::string& text, frame::Buttons buttons,
                                           const std::string& title, frame::Icon icon) {
  boxes.push_back({text, title, buttons, icon});
  // This returns before the queue is touched, so a queued reply waits for the next box that offers
  // a choice.
  if (buttons == frame::Buttons::Ok) return frame::Answer::Ok;
  if (!replies.empty()) {
    const frame::Answer reply = replies.front();
    replies.pop_front();
    return reply;
  }
  return buttons == frame::Buttons::YesNo ? frame::Answer::Yes : frame::Answer::Ok;
}

std::optional<std::string> RecordingDialogs::InputBox(const std::string& prompt,
                                                      const std::string& title,
                                                      const std::string& defaultText) {
  inputs.push_back({prompt, title, defaultText});
  if (!answers.empty()) {
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return defaultText;
}

}  // namespace tally::testing
