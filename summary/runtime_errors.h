#pragma once
// Error numbers of the classic runtime that the summary plug-in raises beyond those of
// automation/error.h.

#include <cstdint>

namespace tally::summary::errors {

inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kOutOfStackSpace = 28;
inline constexpr int32_t kInternalError = 51;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathFileAccessError = 75;
inline constexpr int32_t kObjectVariableNotSet = 91;

}  // namespace tally::summary::errors
