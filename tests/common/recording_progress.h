#pragma once
// A progress bar that records its state, for the tests to read what a generator showed. It
// refuses a value outside its range, as a real one does.

#include <cstdint>

#include "frame/dialogs.h"

namespace tally::testing {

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
