#include "automation/error.h"

#include <utility>

namespace tally {

namespace {

std::string FormatWhat(int32_t number, const std::string& description) {
  return std::to_string(number) + ":" + description;
}

}  // namespace

Error::Error(int32_t number, std::string description, std::string source)
    : std::runtime_error(FormatWhat(number, description)),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

std::string Error::Report(const std::string& separator) const {
  return std::to_string(number_) + separator + description_;
}

}  // namespace tally
