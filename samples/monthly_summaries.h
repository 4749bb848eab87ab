#pragma once
// Monthly attendance summaries and wages computed from the day records.

#include <string>
#include <vector>

#include "samples/attendance_days.h"

namespace tally::samples {

struct AttendanceMonth {
  std::string yea;  // "2024"
  std::string mon;  // "03"
  double dutyDays = 0;
  double attDays = 0;
  double otDays = 0;
  double workHours = 0;
  double otHours = 0;
  double holiOTHours = 0;
  int lateTimes = 0;
  int earlyTimes = 0;
  double absentHours = 0;
  double leaveHours = 0;
};

struct PayMonth {
  double basePay = 0;
  double otPay = 0;
  double allowance = 0;
  double bonus = 0;
  double deduction = 0;
  double insurance = 0;
  double tax = 0;
  double netPay = 0;
};

// One entry per month that has at least one day record, in date order.
std::vector<AttendanceMonth> SummariseMonths(const std::vector<DayRecord>& days);

PayMonth PayOf(const SampleEmployee& employee, const AttendanceMonth& month, SampleRandom& random);

}  // namespace tally::samples
