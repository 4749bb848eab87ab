/*
 * Makes up attendance for one employee. AttendanceOf walks the calendar days, sorts each into
 * exchanged rest, work day, holiday or weekend, and lets Work and Overtime fill in punches and
 * hours. All of them draw from the one SampleRandom passed in, so adding, dropping or reordering a
 * draw shifts the values of the days that follow. Times are minutes from midnight of the day the
 * shift starts and may exceed 1440 until Clock writes them.
 */
#include "samples/attendance_days.h"

#include <algorithm>
#include <cmath>

namespace tally::samples {
namespace {

std::string Clock(int minutes) {
  // Wraps both ways: 1470 becomes 30 (00:30) and -5 becomes 1435 (23:55). The added 1440 is needed
  // because a C++ remainder keeps the sign of a negative number.
  minutes = ((minutes % 1440) + 1440) % 1440;
  std::string text = "00:00";
  text[0] = static_cast<char>('0' + minutes / 600);
  text[1] = static_cast<char>('0' + minutes / 60 % 10);
  text[3] = static_cast<char>('0' + minutes % 60 / 10);
  text[4] = static_cast<char>('0' + minutes % 10);
  return text;
}

double Hours(int minutes) {
  return std::round(minutes / 60.0 * 100.0) / 100.0;
}

struct Shift {
  const char* name;
  int start;       // minutes after midnight
  int breakStart;  // the two halves of the shift
  int breakEnd;
  int end;
};

constexpr Shift kDayShift{"日班", 8 * 60, 12 * 60, 13 * 60, 17 * 60};
// Hours run on past 24 so that differences stay positive: the end, 28:30, is 04:30 the next
// morning.
constexpr Shift kNightShift{"夜班", 20 * 60, 24 * 60, 24 * 60 + 30, 28 * 60 + 30};

// A full or half day of work with the usual scatter of punches.
void Work(DayRecord& r, const Shift& shift, bool halfDay, SampleRandom& random) {
  r.shiftName = shift.name;
  int on = shift.start - random.Between(3, 25);
  if (random.Chance(0.05)) on = shift.start + random.Between(1, 35);
  r.lateMins = std::max(0, on - shift.start);
  r.onDuty1 = Clock(on);
  r.offDuty1 = Clock(shift.breakStart + random.Between(0, 4));
  if (halfDay) {
    // Arriving early earns nothing: on the day shift 07:50 counts from 08:00 and gives 4 hours,
    // while 08:10 leaves 230 minutes, or 3.83.
    r.workHours = Hours(shift.breakStart - std::max(on, shift.start));
    return;
  }
  r.onDuty2 = Clock(shift.breakEnd - random.Between(1, 8));
  int off = shift.end + random.Between(0, 15);
  if (random.Chance(0.02)) off = shift.end - random.Between(10, 50);
  r.earlyMins = std::max(0, shift.end - off);
  r.offDuty2 = Clock(off);
  // Counted from the nominal eight hours, not from the punches: 10 minutes late and 20 early leave
  // 450 minutes, or 7.5.
  r.workHours = Hours(8 * 60 - r.lateMins - r.earlyMins);
}

void Overtime(DayRecord& r, const Shift& shift, int hours, SampleRandom& random) {
  int start = shift.end + 30;
  r.onDuty3 = Clock(start - random.Between(0, 5));
  r.offDuty3 = Clock(start + hours * 60 + random.Between(0, 10));
  r.otHours = hours;
}

const std::vector<std::string> kLeaveNames = {"事假", "病假", "特休"};

}  // namespace

std::vector<DayRecord> AttendanceOf(const SampleEmployee& employee,
                                    const std::vector<ExchangedRest>& exchanges, Day first,
                                    Day last, SampleRandom& random) {
  std::vector<DayRecord> days;
  // Someone who joined after the last day, or left before the first, gets an empty list because
  // the loop never starts.
  Day from = std::max(first, employee.joinDate);
  Day to = employee.leaveDate ? std::min(last, *employee.leaveDate) : last;
  const Shift& shift = employee.nightShift ? kNightShift : kDayShift;
  for (Day day = from; day <= to; day += std::chrono::days{1}) {
    DayRecord r;
    r.date = day;
    int weekday = WeekdayOf(day);
    r.holiOTName = HolidayName(day);
    bool restsForExchange = false;
    bool makesUp = false;
    for (const ExchangedRest& e : exchanges) {
      restsForExchange = restsForExchange || e.workDate == day;
      makesUp = makesUp || e.restDate == day;
    }
    bool workday = weekday >= 1 && weekday <= 5 && !r.holiOTName;
    // Tested first, so an exchanged rest wins over a make-up day or a holiday on the same date.
    if (restsForExchange) {
      r.remark = "調休";
    } else if (workday || makesUp) {
      r.dutyDay = true;
      if (makesUp) r.remark = "補班";
      double roll = static_cast<double>(random.Between(0, 999)) / 1000.0;
      // Of 1000 equally likely rolls, 0 to 3 are absence, 4 to 33 a full day's leave, 34 to 53
      // half work and half leave, and the rest full work.
      if (roll < 0.004) {
        r.absentHours = 8;
        r.remark = "曠工";
      } else if (roll < 0.034) {
        r.leaveName = random.Pick(kLeaveNames);
        r.leaveHours = 8;
      } else if (roll < 0.054) {
        Work(r, shift, true, random);
        r.leaveName = random.Pick(kLeaveNames);
        r.leaveHours = 4;
        r.attDays = 0.5;
      } else {
        Work(r, shift, false, random);
        r.attDays = 1;
        if (!makesUp && random.Chance(0.35)) Overtime(r, shift, random.Between(2, 3), random);
      }
    } else if (r.holiOTName) {
      if (random.Chance(0.1)) {
        Work(r, shift, false, random);
        r.holiOTHours = *r.workHours;  // a rest day's hours count as overtime only
        r.workHours = 0;
        r.otDays = 1;
      }
    } else if (weekday == 6 && random.Chance(0.2)) {
      Work(r, shift, false, random);
      r.otHours = *r.workHours;
      r.workHours = 0;
      r.otDays = 1;
    }
    days.push_back(std::move(r));
  }
  return days;
}

}  // namespace tally::samples
