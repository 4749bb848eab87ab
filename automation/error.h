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
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kOutOfStackSpace = 28;
inline constexpr int32_t kInternalError = 51;
inline constexpr int32_t kFileAlreadyExists = 58;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathFileAccessError = 75;
inline constexpr int32_t kObjectVariableNotSet = 91;
inline constexpr int32_t kInvalidPropertyValue = 380;
inline constexpr int32_t kNotSupported = 438;
inline constexpr int32_t kWrongArgumentCount = 450;
inline constexpr int32_t kControlNotFound = 730;
inline constexpr int32_t kNoCurrentRecord = 3021;
inline constexpr int32_t kItemNotFound = 3265;
inline constexpr int32_t kElementNotFound = 35601;
inline constexpr int32_t kKeyNotUnique = 35602;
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
