#include "tests/common/recording_progress.h"

#include <stdexcept>

namespace tally::testing {

void RecordingProgressBar::SetValue(int32_t value) {
  // A value outside the range is what a real progress bar refuses.
  if (value < min_ || value > max_) throw std::out_of_range("progress value outside its range");
  value_ = value;
  ++updates_;
}

}  // namespace tally::testing
