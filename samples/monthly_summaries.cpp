/*
 * Adds up day records into months and derives made-up pay from such a month. PayOf relies on the
 * totals SummariseMonths collects, above all attended and due days, and draws allowance and bonus
 * from the shared random source.
 */
#include "samples/monthly_summaries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tally::samples {
namespace {

double Round2(double value) {
  return std::round(value * 100.0) / 100.0;
}

}  // namespace

std::vector<AttendanceMonth> SummariseMonths(const std::vector<DayRecord>& days) {
  std::vector<AttendanceMonth> months;
  int currentKey = -1;
  for (const DayRecord& d : days) {
    // February 2024 becomes 202402. A new month opens whenever the key changes, so the days must
    // come in date order, or a month would appear twice. The starting key -1 makes the first day
    // open one, which back() below needs.
    int key = YearOf(d.date) * 100 + MonthOf(d.date);
    if (key != currentKey) {
      currentKey = key;
      AttendanceMonth m;
      char text[16];
      std::snprintf(text, sizeof text, "%04d", key / 100);
      m.yea = text;
      std::snprintf(text, sizeof text, "%02d", key % 100);
      m.mon = text;
      months.push_back(m);
    }
    AttendanceMonth& m = months.back();
    m.dutyDays += d.dutyDay ? 1 : 0;
    m.attDays += d.attDays;
    m.otDays += d.otDays;
    m.workHours += d.workHours.value_or(0);
    m.otHours += d.otHours;
    m.holiOTHours += d.holiOTHours;
    m.lateTimes += d.lateMins > 0 ? 1 : 0;
    m.earlyTimes += d.earlyMins > 0 ? 1 : 0;
    m.absentHours += d.absentHours;
    m.leaveHours += d.leaveHours;
  }
  // Rounded once after adding, which clears the binary residue left by summing two-decimal hours.
  for (AttendanceMonth& m : months) {
    m.workHours = Round2(m.workHours);
    m.otHours = Round2(m.otHours);
    m.holiOTHours = Round2(m.holiOTHours);
  }
  return months;
}

PayMonth PayOf(const SampleEmployee& employee, const AttendanceMonth& month, SampleRandom& random) {
  PayMonth pay;
  double hourly = 0;
  if (employee.wageType == "日薪") {
    pay.basePay = employee.monthlyPay * month.attDays;
    hourly = employee.monthlyPay / 8.0;
  } else {
    // Capped at 1, since make-up days and the like must not raise it further, and 0 when no day
    // was due, which avoids a division by zero.
    double share = month.dutyDays > 0 ? std::min(1.0, month.attDays / month.dutyDays) : 0;
    pay.basePay =
        std::round(employee.monthlyPay * (employee.wageType == "計件" ? 0.8 + 0.4 * share : 1.0));
    hourly = employee.monthlyPay / 240.0;
    // Set only in this branch, because day wages already shrink with the days attended.
    pay.deduction = std::round(hourly * (month.absentHours + month.leaveHours * 0.5));
  }
  pay.otPay = std::round(hourly * (month.otHours * 1.34 + month.holiOTHours * 2.0));
  // A month without attendance makes no draw here.
  pay.allowance = month.attDays > 0 ? 500.0 * random.Between(1, 6) : 0;
  pay.bonus = month.mon == "02" && month.attDays > 0 ? 1000.0 * random.Between(2, 8) : 0;
  pay.insurance = std::round(pay.basePay * 0.035);
  double gross = pay.basePay + pay.otPay + pay.allowance + pay.bonus;
  // Only the part above 40000 is taxed: a gross of 50000 gives 500.
  pay.tax = std::round(std::max(0.0, gross - 40000.0) * 0.05);
  pay.netPay = gross - pay.deduction - pay.insurance - pay.tax;
  return pay;
}

}  // namespace tally::samples
