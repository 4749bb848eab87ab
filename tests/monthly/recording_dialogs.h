#pragma once
// Dialogs that answer from a queue and record every box, and a progress bar that records
// its state: what the generator shows the user, for the tests to read.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "frame/dialogs.h"

namespace tally::testing {

struct ShownBox {
  std::string text;
  frame::Buttons buttons;
  std::string title;
};

class RecordingDialogs : public frame::Dialogs {
 public:
  void QueueAnswer(frame::Answer answer) { answers_.push_back(answer); }
  const std::vector<ShownBox>& Boxes() const { return boxes_; }

  // The next queued answer, else the box's first button.
  frame::Answer MessageBox(const std::string& text, frame::Buttons buttons,
                           const std::string& title, frame::Icon icon) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;

 private:
  std::deque<frame::Answer> answers_;
  std::vector<ShownBox> boxes_;
};

class RecordingProgressBar : public frame::ProgressBar {
 public:
  void SetVisible(bool visible) override { visible_ = visible; }
  void SetRange(int32_t min, int32_t max) override {
    min_ = min;
    max_ = max;
  }
  void SetValue(int32_t value) override;

  bool Visible() const { return visible_; }
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Value() const { return value_; }
  int32_t Updates() const { return updates_; }

 private:
  bool visible_ = false;
  int32_t min_ = 0, max_ = 100, value_ = 0, updates_ = 0;
};

}  // namespace tally::testing
