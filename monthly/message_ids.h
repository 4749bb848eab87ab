#pragma once
// Numbers of the monthly plug-in's messages used by the generator.

#include <cstdint>

namespace tally::monthly::msg {

inline constexpr int16_t kNoticeTitle = 101;  // title of every message box
inline constexpr int16_t kEndMarker = 102;
inline constexpr int16_t kReferencePoint = 103;
inline constexpr int16_t kYesWord = 104;
inline constexpr int16_t kMonthWord = 105;
inline constexpr int16_t kDayWord = 106;
inline constexpr int16_t kUseWord = 107;
inline constexpr int16_t kMakeUpWork = 108;
inline constexpr int16_t kMonthCaption = 1001;
inline constexpr int16_t kEmployeeCaption = 1002;
inline constexpr int16_t kReportTitle = 1015;
inline constexpr int16_t kTemplateMissing = 1025;
inline constexpr int16_t kNoRowEnd = 1026;
inline constexpr int16_t kRowEndHint = 1027;
inline constexpr int16_t kNoColumnEnd = 1028;
inline constexpr int16_t kColumnEndHint = 1029;
inline constexpr int16_t kNoField = 1030;
inline constexpr int16_t kFieldHint = 1031;
inline constexpr int16_t kNoRecords = 1032;
inline constexpr int16_t kTemplateSheet = 1033;

}  // namespace tally::monthly::msg
