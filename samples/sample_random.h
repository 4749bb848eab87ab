#pragma once
// A small generator whose sequence is the same on every platform and library (the standard
// distributions are not), so sample files are reproducible.

#include <cstdint>
#include <string>
#include <vector>

namespace tally::samples {

class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();                             // splitmix64
  int32_t Between(int32_t low, int32_t high);  // inclusive
  bool Chance(double probability);
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Between(0, static_cast<int32_t>(items.size()) - 1))];
  }

 private:
  uint64_t state_;
};

}  // namespace tally::samples
