#include "samples/sample_database.h"

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "automation/atomic_file.h"
#include "automation/error.h"
#include "samples/attendance_days.h"
#include "samples/holidays.h"
#include "samples/monthly_summaries.h"
#include "samples/sample_random.h"
#include "samples/sqlite_writer.h"

namespace tally::samples {
namespace {

namespace fs = std::filesystem;

struct Team {
  std::string factory;
  std::string dept;
  std::string team;
};

const std::vector<std::string> kSurnames = {
    "陳", "林", "黃", "張", "李", "王", "吳", "劉", "蔡", "楊", "許", "鄭", "謝", "洪", "郭",
    "邱", "曾", "廖", "賴", "徐", "周", "葉", "蘇", "莊", "呂", "江", "何", "蕭", "羅", "高"};
const std::vector<std::string> kGivenParts = {
    "志", "明", "俊", "傑", "建", "宏", "家", "豪", "淑", "芬", "美", "玲", "雅", "婷", "怡",
    "君", "冠", "宇", "承", "恩", "佳", "蓉", "欣", "妤", "文", "彥", "柏", "翰", "詩", "涵"};
const std::vector<std::string> kLeaveReasons = {"個人因素", "家庭因素", "轉職", "合約期滿"};

// Reads the organisation from the dictionary: every team under the factory item.
std::vector<Team> TeamsOf(SqliteFile& db) {
  auto query = db.Prepare(
      "SELECT f.SubItem, d.SubItem, t.SubItem FROM Dict_Pub AS root"
      " JOIN Dict_Pub AS f ON f.ParID = root.ChiID"
      " JOIN Dict_Pub AS d ON d.ParID = f.ChiID"
      " JOIN Dict_Pub AS t ON t.ParID = d.ChiID"
      " WHERE root.SubItem = (SELECT Info FROM TableInfo"
      "   WHERE TableName = 'PersInfo' AND FieldName = 'Factory')"
      " ORDER BY t.ChiID");
  std::vector<Team> teams;
  while (query.Row())
    teams.push_back({query.ColumnText(0), query.ColumnText(1), query.ColumnText(2)});
  if (teams.empty()) throw Error(errc::kInvalidArgument, "the sample dictionary holds no team");
  return teams;
}

std::string Numbered(const char* format, int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<long long>(value));
  return text;
}

std::string JobFor(const Team& team, bool leader, SampleRandom& random) {
  if (leader) return "組長";
  if (team.dept == "生產部") return random.Chance(0.8) ? "作業員" : "技術員";
  if (team.dept == "品管部") return "檢驗員";
  if (team.dept == "倉儲部") return "倉管員";
  if (team.dept == "研發部") return "工程師";
  return "文員";
}

std::string WageTypeFor(const Team& team, SampleRandom& random) {
  if (team.dept == "生產部") {
    int roll = random.Between(0, 9);
    return roll < 4 ? "計件" : roll < 7 ? "日薪" : "月薪";
  }
  if (team.dept == "倉儲部") return random.Chance(0.5) ? "日薪" : "月薪";
  return "月薪";
}

Day RandomDay(Day from, Day to, SampleRandom& random) {
  int span = static_cast<int>((to - from).count());
  return from + std::chrono::days{random.Between(0, span)};
}

SampleEmployee MakeEmployee(int index, const Team& team, bool leader, bool leaver,
                            SampleRandom& random) {
  SampleEmployee e;
  e.empId = Numbered("A%05lld", index);
  e.name = random.Pick(kSurnames) + random.Pick(kGivenParts);
  if (random.Chance(0.7)) e.name += random.Pick(kGivenParts);
  e.sex = random.Chance(0.55) ? "男" : "女";
  e.factory = team.factory;
  e.dept = team.dept;
  e.team = team.team;
  e.job = JobFor(team, leader, random);
  e.wageType = WageTypeFor(team, random);
  e.cardNo = Numbered("%08lld", (static_cast<int64_t>(index) * 7919) % 100000000);
  e.nightShift = team.team == "夜班";
  if (!leaver && random.Chance(0.06)) {
    e.joinDate = RandomDay(ParseDay("2023-12-04"), ParseDay("2024-02-29"), random);
  } else {
    e.joinDate = RandomDay(ParseDay("2012-01-01"), ParseDay("2023-11-30"), random);
  }
  if (leaver) {
    e.leaveDate = RandomDay(ParseDay("2024-01-03"), ParseDay("2024-03-22"), random);
    e.leaveReason = random.Pick(kLeaveReasons);
  }
  if (e.wageType == "日薪") {
    e.monthlyPay = random.Between(120, 160) * 10;
  } else {
    int base = e.wageType == "計件" ? random.Between(280, 400) : random.Between(300, 550);
    if (e.job == "組長") base += 80;
    if (e.job == "工程師") base += 100;
    e.monthlyPay = base * 100;
  }
  return e;
}

std::vector<ExchangedRest> ExchangesOf(int index, const SampleEmployee& e) {
  std::vector<ExchangedRest> exchanges;
  if (e.factory == "台北廠") exchanges.push_back({ParseDay("2024-02-08"), ParseDay("2024-02-17")});
  if (index % 10 == 3) exchanges.push_back({ParseDay("2024-01-15"), ParseDay("2024-01-20")});
  Day last = e.leaveDate.value_or(ParseDay(kLastDay));
  std::erase_if(exchanges, [&](const ExchangedRest& x) {
    return x.workDate < e.joinDate || x.restDate < e.joinDate || x.workDate > last ||
           x.restDate > last;
  });
  return exchanges;
}

constexpr const char* kPersonColumns =
    "EmpID, Employee, Sex, Factory, Dept, Team, Job, WageType, JoinDate, CardNo";
constexpr const char* kAttendanceColumns =
    " (EmpID, Employee, Factory, Dept, Team, WkDate, ShiftName, OnDuty1, OffDuty1, OnDuty2,"
    " OffDuty2, OnDuty3, OffDuty3, WorkHours, OTHours, HoliOTHours, LateMins, EarlyMins,"
    " AbsentHours, LeaveHours, LeaveName, AttDays, OTDays, HoliOTName, Remark)"
    " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

struct Statements {
  SqliteStatement person;
  SqliteStatement leaver;
  SqliteStatement attendance;
  SqliteStatement leaverAttendance;
  SqliteStatement exchange;
  SqliteStatement attenSum;
  SqliteStatement payDetail;
  SqliteStatement deptPaySum;

  explicit Statements(SqliteFile& db)
      : person(db.Prepare(std::string("INSERT INTO PersInfo (") + kPersonColumns +
                          ") VALUES (?,?,?,?,?,?,?,?,?,?)")),
        leaver(db.Prepare(std::string("INSERT INTO DimissionInfo (") + kPersonColumns +
                          ", LeaveDate, LeaveReason) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)")),
        attendance(db.Prepare(std::string("INSERT INTO AttenResult") + kAttendanceColumns)),
        leaverAttendance(
            db.Prepare(std::string("INSERT INTO dimAttenResult") + kAttendanceColumns)),
        exchange(db.Prepare("INSERT INTO Ex_Rest (EmpID, WorkDate, RestDate) VALUES (?,?,?)")),
        attenSum(db.Prepare(
            "INSERT INTO AttenSum (EmpID, Employee, Factory, Dept, Team, Yea, Mon, DutyDays,"
            " AttDays, OTDays, WorkHours, OTHours, HoliOTHours, LateTimes, EarlyTimes,"
            " AbsentHours, LeaveHours) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")),
        payDetail(db.Prepare(
            "INSERT INTO PayDetail (EmpID, Employee, Factory, Dept, Team, WageType, Yea, Mon,"
            " BasePay, OTPay, Allowance, Bonus, Deduction, Insurance, Tax, NetPay)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")),
        deptPaySum(
            db.Prepare("INSERT INTO DeptPaySum (Factory, Dept, Team, WageType, Yea, Mon, HeadCount,"
                       " AttDays, OTHours, TotalPay) VALUES (?,?,?,?,?,?,?,?,?,?)")) {}
};

void InsertPerson(SqliteStatement& s, const SampleEmployee& e) {
  s.Text(e.empId).Text(e.name).Text(e.sex).Text(e.factory).Text(e.dept).Text(e.team);
  s.Text(e.job).Text(e.wageType).Text(FormatDay(e.joinDate)).Text(e.cardNo);
  if (e.leaveDate) s.Text(FormatDay(*e.leaveDate)).Text(e.leaveReason);
  s.Run();
}

void InsertDay(SqliteStatement& s, const SampleEmployee& e, const DayRecord& d) {
  s.Text(e.empId).Text(e.name).Text(e.factory).Text(e.dept).Text(e.team);
  s.Text(FormatDay(d.date)).OptionalText(d.shiftName);
  s.OptionalText(d.onDuty1).OptionalText(d.offDuty1).OptionalText(d.onDuty2);
  s.OptionalText(d.offDuty2).OptionalText(d.onDuty3).OptionalText(d.offDuty3);
  s.OptionalReal(d.workHours).Real(d.otHours).Real(d.holiOTHours);
  s.Int(d.lateMins).Int(d.earlyMins).Real(d.absentHours).Real(d.leaveHours);
  s.OptionalText(d.leaveName).Real(d.attDays).Real(d.otDays);
  s.OptionalText(d.holiOTName).OptionalText(d.remark);
  s.Run();
}

struct TeamMonthKey {
  std::string factory, dept, team, wageType, yea, mon;
  auto Tie() const { return std::tie(factory, dept, team, wageType, yea, mon); }
  bool operator<(const TeamMonthKey& other) const { return Tie() < other.Tie(); }
};

struct TeamMonthTotal {
  int headCount = 0;
  double attDays = 0;
  double otHours = 0;
  double totalPay = 0;
};

using TeamMonths = std::map<TeamMonthKey, TeamMonthTotal>;

// One employee: the person, exchanged rest days, every day's attendance and the month summaries.
void WriteEmployee(Statements& s, const SampleEmployee& e, int32_t index, bool leaver,
                   SampleRandom& random, SampleCounts& counts, TeamMonths& teamMonths) {
  const Day first = ParseDay(kFirstDay);
  const Day last = ParseDay(kLastDay);
  InsertPerson(leaver ? s.leaver : s.person, e);
  (leaver ? counts.leavers : counts.employees) += 1;

  std::vector<ExchangedRest> exchanges = ExchangesOf(index, e);
  for (const ExchangedRest& x : exchanges) {
    s.exchange.Text(e.empId).Text(FormatDay(x.workDate)).Text(FormatDay(x.restDate)).Run();
    ++counts.exchangedRestRows;
  }
  std::vector<DayRecord> days = AttendanceOf(e, exchanges, first, last, random);
  for (const DayRecord& d : days) InsertDay(leaver ? s.leaverAttendance : s.attendance, e, d);
  (leaver ? counts.leaverAttendanceRows : counts.attendanceRows) +=
      static_cast<int64_t>(days.size());

  for (const AttendanceMonth& m : SummariseMonths(days)) {
    s.attenSum.Text(e.empId).Text(e.name).Text(e.factory).Text(e.dept).Text(e.team);
    s.attenSum.Text(m.yea).Text(m.mon).Real(m.dutyDays).Real(m.attDays).Real(m.otDays);
    s.attenSum.Real(m.workHours).Real(m.otHours).Real(m.holiOTHours).Int(m.lateTimes);
    s.attenSum.Int(m.earlyTimes).Real(m.absentHours).Real(m.leaveHours).Run();
    PayMonth p = PayOf(e, m, random);
    s.payDetail.Text(e.empId).Text(e.name).Text(e.factory).Text(e.dept).Text(e.team);
    s.payDetail.Text(e.wageType).Text(m.yea).Text(m.mon).Real(p.basePay).Real(p.otPay);
    s.payDetail.Real(p.allowance).Real(p.bonus).Real(p.deduction).Real(p.insurance);
    s.payDetail.Real(p.tax).Real(p.netPay).Run();
    ++counts.summaryRows;
    TeamMonthTotal& t = teamMonths[{e.factory, e.dept, e.team, e.wageType, m.yea, m.mon}];
    t.headCount += 1;
    t.attDays += m.attDays;
    t.otHours += m.otHours;
    t.totalPay += p.netPay;
  }
}

}  // namespace

SampleCounts WriteSampleDatabase(const std::filesystem::path& path, const SampleOptions& options) {
  if (options.employees < 1 || options.employees > 100000) {
    throw Error(errc::kInvalidArgument, "the sample size must be 1 to 100000 employees, not " +
                                            std::to_string(options.employees));
  }
  std::error_code missing;
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, missing)) {
    throw Error(errc::kPathNotFound, "cannot write " + path.string() + ": the folder " +
                                         folder.string() + " does not exist");
  }
  // SQLite fills the temporary AtomicFile made: a killed run leaves no database at path, and
  // the next write into the folder removes what it left.
  AtomicFile partial(path);
  SampleCounts counts;
  {
    SqliteFile db(partial.TemporaryPath());
    db.Execute(
        "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE;"
        " PRAGMA cache_size = -65536;");
    db.Execute(SchemaSql());
    std::vector<Team> teams = TeamsOf(db);
    db.Execute("BEGIN");
    {
      Statements s(db);

      const int32_t leavers = options.employees / 12;
      const int32_t total = options.employees + leavers;
      TeamMonths teamMonths;
      for (int32_t index = 1; index <= total; ++index) {
        // Each employee has a stream of its own, so a larger sample keeps the smaller one's people.
        SampleRandom random(options.seed * 0x100000001b3ULL + static_cast<uint64_t>(index));
        const Team& team = teams[static_cast<size_t>(index - 1) % teams.size()];
        bool leader = static_cast<size_t>(index - 1) < teams.size();
        bool leaver = index % 13 == 0 && counts.leavers < leavers;
        WriteEmployee(s, MakeEmployee(index, team, leader, leaver, random), index, leaver, random,
                      counts, teamMonths);
      }
      for (const auto& [key, t] : teamMonths) {
        s.deptPaySum.Text(key.factory).Text(key.dept).Text(key.team).Text(key.wageType);
        s.deptPaySum.Text(key.yea).Text(key.mon).Int(t.headCount).Real(t.attDays);
        s.deptPaySum.Real(std::round(t.otHours * 100.0) / 100.0).Real(t.totalPay).Run();
      }
    }
    db.Execute("COMMIT");
    db.Close();  // every statement is finished by now
  }
  try {
    partial.Commit();
  } catch (const FileWriteError& e) {
    throw Error(errc::kPathNotFound, e.Description());
  }
  return counts;
}

}  // namespace tally::samples
