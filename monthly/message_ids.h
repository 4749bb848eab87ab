/*
 * Names the message table entries that the monthly report looks up for its boxes, status texts and
 * file names, so each value has to match the number of its entry.
 */
#pragma once
// Numbers of the monthly plug-in's messages: the generator's and the confirm command's.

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
inline constexpr int16_t kInvalidChoice = 1011;
inline constexpr int16_t kChoiceDeclined = 1012;
inline constexpr int16_t kSucceeded = 1013;
// Shown in the status bar only when a failed run left no text of its own.
inline constexpr int16_t kFailed = 1014;
// Also used in file names: the search for templates, the removal of earlier reports and the output
// name all build on this text.
inline constexpr int16_t kReportTitle = 1015;
inline constexpr int16_t kProcessing = 1018;
inline constexpr int16_t kChoicePrompt = 1020;
inline constexpr int16_t kChoiceTitle = 1021;
inline constexpr int16_t kNoSelection = 1022;
inline constexpr int16_t kNoPeriod = 1023;
inline constexpr int16_t kNoTemplate = 1024;
inline constexpr int16_t kTemplateMissing = 1025;
inline constexpr int16_t kNoRowEnd = 1026;
inline constexpr int16_t kRowEndHint = 1027;
inline constexpr int16_t kNoColumnEnd = 1028;
inline constexpr int16_t kColumnEndHint = 1029;
inline constexpr int16_t kNoField = 1030;
inline constexpr int16_t kFieldHint = 1031;
// Goes to the status bar in place of kFailed.
inline constexpr int16_t kNoRecords = 1032;
inline constexpr int16_t kTemplateSheet = 1033;
inline constexpr int16_t kEmptyList = 1034;

}  // namespace tally::monthly::msg
