#include "bench/common/run_support.h"

#include <sys/resource.h>

#include <iostream>

namespace tally::bench {

frame::Answer StderrDialogs::MessageBox(const std::string& text, frame::Buttons,
                                        const std::string& title, frame::Icon) {
  std::cerr << "[" << title << "] " << text << "\n";
  shown_ = true;
  return frame::Answer::Ok;
}

std::optional<std::string> StderrDialogs::InputBox(const std::string&, const std::string&,
                                                   const std::string& defaultText) {
  return defaultText;
}

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

}  // namespace tally::bench
