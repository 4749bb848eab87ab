/*
 * Answers each dialog box without a user, from a queue or with a default, records it for the
 * tests, and keeps a progress bar's value within its range.
 */
#include "tests/monthly/recording_dialogs.h"

#include <stdexcept>

namespace tally::testing {

frame::Answer RecordingDialogs::MessageBox(const std::string& text, frame::Buttons buttons,
                                           const std::string& title, frame::Icon) {
  boxes_.push_back({text, buttons, title});
  if (!answers_.empty()) {
    const frame::Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  return buttons == frame::Buttons::YesNo ? frame::Answer::Yes : frame::Answer::Ok;
}

std::optional<std::string> RecordingDialogs::InputBox(const std::string& prompt,
                                                      const std::string& title,
                                                      const std::string& defaultText) {
  // Recorded among the message boxes; it takes no queued answer, so the queue stays in step with
  // the message boxes alone.
  boxes_.push_back({prompt, frame::Buttons::OkCancel, title});
  return defaultText;
}

void RecordingProgressBar::SetValue(int32_t value) {
  // A value outside the range is what a real progress bar refuses.
  if (value < min_ || value > max_) throw std::out_of_range("progress value outside its range");
  value_ = value;
  // Counts accepted values only, repeated ones included.
  ++updates_;
}

}  // namespace tally::testing
