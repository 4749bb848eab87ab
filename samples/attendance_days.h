#pragma once
// One employee's attendance, day by day: punches, hours, leave and overtime as an attendance
// system would have computed them.

#include <optional>
#include <string>
#include <vector>

#include "samples/holidays.h"
#include "samples/sample_random.h"

namespace tally::samples {

struct SampleEmployee {
  std::string empId;
  std::string name;
  std::string sex;
  std::string factory;
  std::string dept;
  std::string team;
  std::string job;
  std::string wageType;
  std::string cardNo;
  Day joinDate;
  std::optional<Day> leaveDate;
  std::string leaveReason;
  bool nightShift = false;
  int32_t monthlyPay = 0;  // base pay of a month; a day's pay for 日薪
};

// The employee rests on workDate and makes the day up on restDate.
struct ExchangedRest {
  Day workDate;
  Day restDate;
};

struct DayRecord {
  Day date;
  std::optional<std::string> shiftName;
  std::optional<std::string> onDuty1, offDuty1, onDuty2, offDuty2, onDuty3, offDuty3;
  std::optional<double> workHours;
  double otHours = 0;
  double holiOTHours = 0;
  int lateMins = 0;
  int earlyMins = 0;
  double absentHours = 0;
  double leaveHours = 0;
  std::optional<std::string> leaveName;
  double attDays = 0;
  double otDays = 0;
  bool dutyDay = false;  // a day the employee was due to work
  std::optional<std::string> holiOTName;
  std::optional<std::string> remark;
};

// Every calendar day from first (or the join date) to last (or the leave date).
std::vector<DayRecord> AttendanceOf(const SampleEmployee& employee,
                                    const std::vector<ExchangedRest>& exchanges, Day first,
                                    Day last, SampleRandom& random);

}  // namespace tally::samples
