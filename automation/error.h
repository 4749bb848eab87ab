#pragma once
// One error type for every layer: a number in the classic runtime's scheme and a description.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tally {

// Numbers the runtime uses; database errors carry the driver's native code instead.
namespace errc {
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kPathNotFound = 76;
inline constexpr int32_t kObjectRequired = 424;
inline constexpr int32_t kCannotCreateObject = 429;
inline constexpr int32_t kInvalidArgument = 5;
inline constexpr int32_t kApplicationDefined = 1004;  // spreadsheet failures
}  // namespace errc

class Error : public std::runtime_error {
 public:
  Error(int32_t number, std::string description, std::string source = {});

  int32_t Number() const { return number_; }
  const std::string& Description() const { return description_; }
  const std::string& Source() const { return source_; }

  // "number<separator>description", the form message boxes show.
  std::string Report(const std::string& separator = ":") const;

 private:
  int32_t number_;
  std::string description_;
  std::string source_;
};

}  // namespace tally
