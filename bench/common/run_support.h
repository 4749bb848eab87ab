#pragma once
// What a generator benchmark needs around one run: dialogs that print to standard error,
// a progress bar that shows nothing, the peak memory of the process.

#include <cstdint>
#include <optional>
#include <string>

#include "frame/dialogs.h"

namespace tally::bench {

// Boxes go to standard error: a benchmark run that shows one has failed.
class StderrDialogs : public frame::Dialogs {
 public:
  frame::Answer MessageBox(const std::string& text, frame::Buttons buttons,
                           const std::string& title, frame::Icon icon) override;
  // The preset text, as an OK would give it.
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;

  bool Shown() const { return shown_; }

 private:
  bool shown_ = false;
};

class NoProgress : public frame::ProgressBar {
 public:
  void SetVisible(bool) override {}
  void SetRange(int32_t, int32_t) override {}
  void SetValue(int32_t) override {}
};

// The peak resident size of this process so far, in MiB.
double PeakResidentMegabytes();

}  // namespace tally::bench
