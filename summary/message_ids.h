#pragma once
// Numbers of the summary plug-in's messages.

#include <cstdint>

namespace tally::summary::msg {

inline constexpr int16_t kNoticeTitle = 101;   // title of every message box
inline constexpr int16_t kTitleCaption = 102;  // the title cell's caption
inline constexpr int16_t kYearWord = 103;
inline constexpr int16_t kMonthWord = 104;
inline constexpr int16_t kNoDictionaryItem = 1008;
inline constexpr int16_t kInvalidChoice = 1011;
inline constexpr int16_t kChoiceDeclined = 1012;
inline constexpr int16_t kReportDone = 1013;
inline constexpr int16_t kReportFailed = 1014;
inline constexpr int16_t kSelectedCount = 1016;
inline constexpr int16_t kListedCount = 1017;
inline constexpr int16_t kProcessing = 1018;
inline constexpr int16_t kChoosePrompt = 1020;
inline constexpr int16_t kChooseTitle = 1021;
inline constexpr int16_t kChooseEmployees = 1022;
inline constexpr int16_t kChoosePeriod = 1023;
inline constexpr int16_t kNoTemplate = 1024;
inline constexpr int16_t kTemplateMissing = 1025;
inline constexpr int16_t kEndMarker = 1026;
inline constexpr int16_t kBasePoint = 1027;
inline constexpr int16_t kNoRowEnd = 1029;
inline constexpr int16_t kRowEndHint = 1030;
inline constexpr int16_t kNoColumnEnd = 1031;
inline constexpr int16_t kColumnEndHint = 1032;
inline constexpr int16_t kNoField = 1033;
inline constexpr int16_t kFieldHint = 1034;
inline constexpr int16_t kNoRecords = 1035;
inline constexpr int16_t kTemplateSheet = 1036;
inline constexpr int16_t kPathNotFound = 1038;
inline constexpr int16_t kWageReportTitle = 1039;
inline constexpr int16_t kWageTypeLabel = 1041;

}  // namespace tally::summary::msg
