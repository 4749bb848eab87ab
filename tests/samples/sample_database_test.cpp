// The generated sample database: complete catalogue, dictionary, people, attendance and
// summaries, the same every time for the same seed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "automation/error.h"
#include "samples/sample_database.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"

namespace tally::samples {
namespace {

namespace fs = std::filesystem;

// Reads a query's rows as texts (NULL as "<null>").
class Reader {
 public:
  // Opening read-only means that a missing file is an error here. SQLite's default mode would
  // create an empty database instead.
  explicit Reader(const fs::path& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + path.string());
    }
  }
  ~Reader() { sqlite3_close(db_); }

  // Throws with the statement and SQLite's message when the SQL does not compile, so a renamed
  // table or column shows up as such and not as an empty result.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) const {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    }
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        // SQLite converts numbers to text here, which is why counts are compared with strings such
        // as "120". The pointer is null for NULL and holds only until the next step, so the text
        // is copied at once.
        const unsigned char* t = sqlite3_column_text(s, c);
        row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
      }
      rows.push_back(row);
    }
    // The statement has to be finalised before the destructor runs, because sqlite3_close refuses
    // a connection that still has open statements.
    sqlite3_finalize(s);
    return rows;
  }
  std::string One(const std::string& sql) const {
    auto rows = Rows(sql);
    return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
  }
  std::vector<std::string> Column(const std::string& sql) const {
    std::vector<std::string> out;
    for (auto& row : Rows(sql)) out.push_back(row.at(0));
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The default database is written once and shared by the tests of this fixture. They only read it,
// so their order does not matter.
class SampleDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<testing::ScratchFolder>("samples-default");
    // Called without options, so the tests that use this fixture describe the default size and
    // seed. The returned counts are kept to be compared with what the tables hold.
    counts_ = WriteSampleDatabase(*folder_ / "host.db");
  }
  static void TearDownTestSuite() { folder_.reset(); }
  // The Reader is built directly in the caller's variable, so a single object owns the connection
  // and closes it when the test ends.
  Reader db() const { return Reader(*folder_ / "host.db"); }

  static std::unique_ptr<testing::ScratchFolder> folder_;
  static SampleCounts counts_;
};
// Static members need a definition outside the class. Both stay empty until SetUpTestSuite fills
// them.
std::unique_ptr<testing::ScratchFolder> SampleDatabase::folder_;
SampleCounts SampleDatabase::counts_;

const char* const kCatalogueTables[] = {"PersInfo",       "DimissionInfo", "AttenResult",
                                        "dimAttenResult", "Ex_Rest",       "AttenSum",
                                        "PayDetail",      "DeptPaySum"};

// The catalogue maps captions to field names, and a template is translated through it. Each column
// therefore needs an entry, and each entry a column that exists.
TEST_F(SampleDatabase, CatalogueCoversEveryColumnWithDistinctCaptions) {
  Reader r = db();
  for (const char* table : kCatalogueTables) {
    SCOPED_TRACE(table);
    auto columns = r.Column(std::string("SELECT name FROM pragma_table_info('") + table + "')");
    ASSERT_FALSE(columns.empty());
    auto catalogued = r.Column(std::string("SELECT FieldName FROM TableInfo WHERE TableName='") +
                               table + "' ORDER BY rowid");
    // Compared as sets, so the order of the columns is free, while a column or an entry without
    // its counterpart fails.
    EXPECT_EQ(std::set<std::string>(columns.begin(), columns.end()),
              std::set<std::string>(catalogued.begin(), catalogued.end()));
    // No caption may hold another, or replacing one in a template expression would touch the
    // longer one too.
    auto captions =
        r.Column(std::string("SELECT Info FROM TableInfo WHERE TableName='") + table + "'");
    for (const std::string& a : captions) {
      EXPECT_FALSE(a.empty());
      for (const std::string& b : captions) {
        // Skips only the element itself, by address and not by value. Two rows with the same
        // caption are thus still compared, and fail because each contains the other.
        if (&a == &b) continue;
        // A caption 上班 beside 上班1 would fail here, for instance: replacing the shorter one would
        // leave a stray 1 behind.
        EXPECT_EQ(b.find(a), std::string::npos) << a << " inside " << b;
      }
    }
  }
  EXPECT_EQ(r.One("SELECT FieldName FROM TableInfo WHERE TableName='AttenResult' AND "
                  "Info='出勤天數'"),
            "AttDays");
  EXPECT_EQ(r.One("SELECT FieldLength FROM TableInfo WHERE TableName='PersInfo' AND "
                  "FieldName='EmpID'"),
            "15");
}

// Dict_Pub is a tree in which ParID points to the ChiID of the parent. Its roots are found through
// the catalogue: the caption of a PersInfo field is also the SubItem of the root for that field.
TEST_F(SampleDatabase, DictionaryHoldsTheOrganisationAndTheWageTypes) {
  Reader r = db();
  std::string factoryItem =
      r.One("SELECT Info FROM TableInfo WHERE TableName='PersInfo' AND FieldName='Factory'");
  // The id found here is the parent of the factories, and the queries below start from it.
  std::string id = r.One("SELECT ChiID FROM Dict_Pub WHERE SubItem='" + factoryItem + "' ");
  EXPECT_EQ(r.Column("SELECT SubItem FROM dict_pub WHERE ParID=" + id),
            (std::vector<std::string>{"台北廠", "桃園廠", "台中廠"}));
  // Walks up three levels from team to department to factory, whose parent must be the root found
  // above. The doubled quote is SQL's escape for one quote, so the team is O'Neil, a name that
  // breaks statements built without escaping.
  EXPECT_EQ(r.One("SELECT count(*) FROM Dict_Pub t JOIN Dict_Pub d ON t.ParID=d.ChiID "
                  "JOIN Dict_Pub f ON d.ParID=f.ChiID WHERE f.ParID=" +
                  id + " AND t.SubItem='O''Neil'"),
            "1");
  // The wage-type list statement of the summary window.
  EXPECT_EQ(r.Column("SELECT C.SubItem FROM (TableInfo AS B INNER JOIN Dict_Pub AS A ON B.Info "
                     "= A.SubItem) INNER JOIN Dict_Pub AS C ON A.ChiID = C.ParID Where "
                     "B.TableName = 'PersInfo' And B.FieldName = 'WageType' ORDER BY C.SubItem"),
            (std::vector<std::string>{"日薪", "月薪", "計件"}));
  // Every employee's organisation and wage type is in the dictionary.
  EXPECT_EQ(r.One("SELECT count(*) FROM PersInfo p WHERE NOT EXISTS (SELECT 1 FROM Dict_Pub f "
                  "JOIN Dict_Pub d ON d.ParID=f.ChiID JOIN Dict_Pub t ON t.ParID=d.ChiID "
                  "WHERE f.SubItem=p.Factory AND d.SubItem=p.Dept AND t.SubItem=p.Team)"),
            "0");
  // The wage types are looked up under parent 2 by its literal number, so this check depends on
  // the ids that the generator hands out.
  EXPECT_EQ(r.One("SELECT count(*) FROM PersInfo WHERE WageType NOT IN "
                  "(SELECT SubItem FROM Dict_Pub WHERE ParID=2)"),
            "0");
}

TEST_F(SampleDatabase, PeopleAndLeavers) {
  Reader r = db();
  // There is one leaver for every twelve employees here, 120 to 10. The larger sample further down
  // keeps the ratio, with 600 to 50.
  EXPECT_EQ(counts_.employees, 120);
  EXPECT_EQ(counts_.leavers, 10);
  EXPECT_EQ(r.One("SELECT count(*) FROM PersInfo"), "120");
  EXPECT_EQ(r.One("SELECT count(*) FROM DimissionInfo"), "10");
  // An employee number is in one of the two tables, never in both.
  EXPECT_EQ(r.One("SELECT count(*) FROM PersInfo p JOIN DimissionInfo d USING (EmpID)"), "0");
  EXPECT_EQ(r.One("SELECT count(DISTINCT Factory) FROM PersInfo"), "3");
  EXPECT_EQ(r.One("SELECT count(*) FROM PersInfo WHERE Team='O''Neil'") != "0", true);
  // NULL is tested separately, because NOT BETWEEN gives NULL for it and the row would not be
  // counted. Dates are ISO texts, so comparing them as text also orders them by time.
  EXPECT_EQ(r.One("SELECT count(*) FROM DimissionInfo WHERE LeaveDate IS NULL OR LeaveDate "
                  "NOT BETWEEN '2023-12-01' AND '2024-03-31'"),
            "0");
  // Every team has people, so every tree node lists someone.
  EXPECT_EQ(r.One("SELECT count(*) FROM Dict_Pub f JOIN Dict_Pub d ON d.ParID=f.ChiID JOIN "
                  "Dict_Pub t ON t.ParID=d.ChiID WHERE f.ParID=1 AND NOT EXISTS (SELECT 1 FROM "
                  "PersInfo p WHERE p.Factory=f.SubItem AND p.Dept=d.SubItem AND "
                  "p.Team=t.SubItem)"),
            "0");
}

// The data runs from 1 December 2023 to 31 March 2024: 31 + 31 + 29 + 31 = 122 days, 2024 being a
// leap year.
TEST_F(SampleDatabase, AttendanceCoversEveryDayOfEveryEmployee) {
  Reader r = db();
  // Staff who joined before the data starts have all 122 days; nobody has a day outside.
  EXPECT_EQ(r.One("SELECT count(*) FROM (SELECT EmpID FROM AttenResult GROUP BY EmpID "
                  "HAVING count(*) <> 122) JOIN PersInfo USING (EmpID) "
                  "WHERE JoinDate < '2023-12-01'"),
            "0");
  // The full-count check above leaves out later joiners. This one covers them from the other side:
  // no row may lie before the joining date or outside the data's range.
  EXPECT_EQ(r.One("SELECT count(*) FROM AttenResult a JOIN PersInfo p USING (EmpID) "
                  "WHERE a.WkDate < p.JoinDate OR a.WkDate NOT BETWEEN '2023-12-01' AND "
                  "'2024-03-31'"),
            "0");
  // A leaver's attendance may run up to and including LeaveDate, but not past it.
  EXPECT_EQ(r.One("SELECT count(*) FROM dimAttenResult a JOIN DimissionInfo d USING (EmpID) "
                  "WHERE a.WkDate > d.LeaveDate"),
            "0");
  // Leavers' days are kept apart from those of current staff, so a query on one table does not
  // pick up people of the other.
  EXPECT_EQ(r.One("SELECT count(*) FROM dimAttenResult WHERE EmpID IN (SELECT EmpID FROM "
                  "PersInfo)"),
            "0");
  EXPECT_EQ(r.One("SELECT count(*) FROM AttenResult"), std::to_string(counts_.attendanceRows));
  EXPECT_GT(counts_.leaverAttendanceRows, 0);
  // The period 26 January to 25 February has its 31 days.
  EXPECT_EQ(r.One("SELECT count(DISTINCT WkDate) FROM AttenResult WHERE WkDate BETWEEN "
                  "'2024-01-26' AND '2024-02-25'"),
            "31");
  // Punches are clock texts; working weekdays have them.
  EXPECT_EQ(r.One("SELECT count(*) FROM AttenResult WHERE OnDuty1 IS NOT NULL AND "
                  "OnDuty1 NOT GLOB '[0-2][0-9]:[0-5][0-9]'"),
            "0");
  // 24 January 2024 is an ordinary Wednesday. Some people may be without a punch, but fewer than
  // 12, a tenth of the 120 employees.
  EXPECT_LT(std::stoi(r.One("SELECT count(*) FROM AttenResult WHERE OnDuty1 IS NULL AND "
                            "WkDate = '2024-01-24'")),
            12);
  // These are lower bounds, not exact counts: the sample must hold enough of each special case to
  // be useful. The counts become numbers first, since as texts "9" would sort above "100".
  EXPECT_GT(std::stoi(r.One("SELECT count(*) FROM AttenResult WHERE OTHours > 0")), 100);
  EXPECT_GT(std::stoi(r.One("SELECT count(*) FROM AttenResult WHERE LateMins > 0")), 10);
  EXPECT_GT(std::stoi(r.One("SELECT count(*) FROM AttenResult WHERE LeaveName IS NOT NULL")), 10);
  EXPECT_GT(std::stoi(r.One("SELECT count(*) FROM AttenResult WHERE OffDuty1 = '00:00'")), 10);
  // A rest day worked counts as overtime only, a working day's overtime comes on top.
  EXPECT_EQ(r.One("SELECT count(*) FROM AttenResult WHERE OTDays = 1 AND (WorkHours <> 0 OR "
                  "OTHours + HoliOTHours < 4 OR AttDays <> 0)"),
            "0");
  EXPECT_GT(std::stoi(r.One("SELECT count(*) FROM AttenResult WHERE OTDays = 1")), 50);
  // A full attendance day needs hours above 0 and up to 8, a first punch in and a second punch
  // out.
  EXPECT_EQ(r.One("SELECT count(*) FROM AttenResult WHERE AttDays = 1 AND (WorkHours IS NULL OR "
                  "WorkHours <= 0 OR WorkHours > 8 OR OnDuty1 IS NULL OR OffDuty2 IS NULL)"),
            "0");
}

TEST_F(SampleDatabase, HolidaysCarryTheirNames) {
  Reader r = db();
  // With DISTINCT, a day on which all rows agree gives one name. Two different names on one date
  // would come out joined by a comma and fail the comparison below.
  auto rows = r.Rows(
      "SELECT WkDate, group_concat(DISTINCT HoliOTName) FROM AttenResult WHERE HoliOTName IS "
      "NOT NULL GROUP BY WkDate ORDER BY WkDate");
  std::map<std::string, std::string> names;
  for (auto& row : rows) names[row[0]] = row[1];
  // The whole map is compared, so a holiday on an unlisted date fails just as a missing one does.
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"2024-01-01", "元旦"},
                                                       {"2024-02-09", "除夕"},
                                                       {"2024-02-10", "春節"},
                                                       {"2024-02-11", "春節"},
                                                       {"2024-02-12", "春節"},
                                                       {"2024-02-13", "春節補假"},
                                                       {"2024-02-14", "春節補假"},
                                                       {"2024-02-28", "和平紀念日"}}));
  // The map above ignores rows without a name. This check requires the name on each row of New
  // Year's Day, with no attendance day counted.
  EXPECT_EQ(r.One("SELECT count(*) FROM AttenResult WHERE WkDate='2024-01-01' AND "
                  "(HoliOTName IS NULL OR AttDays <> 0)"),
            "0");
}

TEST_F(SampleDatabase, ExchangedRestDaysMatchTheAttendance) {
  Reader r = db();
  EXPECT_EQ(r.One("SELECT count(*) FROM Ex_Rest"), std::to_string(counts_.exchangedRestRows));
  EXPECT_GT(counts_.exchangedRestRows, 10);
  // At this factory Thursday 8 February is exchanged for Saturday 17 February. Staff who joined
  // after the 8th had no such day to exchange, so the expected number is counted with the same
  // limit on JoinDate.
  EXPECT_EQ(r.One("SELECT count(*) FROM Ex_Rest x JOIN PersInfo p USING (EmpID) WHERE "
                  "p.Factory='台北廠' AND x.WorkDate='2024-02-08' AND x.RestDate='2024-02-17'"),
            r.One("SELECT count(*) FROM PersInfo WHERE Factory='台北廠' AND JoinDate <= "
                  "'2024-02-08'"));
  // The employee rests on WorkDate and works on RestDate.
  EXPECT_EQ(r.One("SELECT count(*) FROM Ex_Rest x JOIN AttenResult a ON a.EmpID=x.EmpID AND "
                  "a.WkDate=x.WorkDate WHERE a.AttDays <> 0 OR a.Remark <> '調休'"),
            "0");
  // The join above drops exchange rows that have no attendance. Here they are kept by the left
  // joins and counted when neither the current staff's table nor the leavers' holds the day.
  EXPECT_EQ(r.One("SELECT count(*) FROM Ex_Rest x LEFT JOIN AttenResult a ON a.EmpID=x.EmpID "
                  "AND a.WkDate=x.WorkDate LEFT JOIN dimAttenResult d ON d.EmpID=x.EmpID AND "
                  "d.WkDate=x.WorkDate WHERE a.EmpID IS NULL AND d.EmpID IS NULL"),
            "0");
}

// Recomputes the monthly figures from the daily rows and the team totals from the wage rows, then
// counts the disagreements, so the expected answer is 0.
TEST_F(SampleDatabase, SummariesAgreeWithTheAttendance) {
  Reader r = db();
  EXPECT_EQ(r.Column("SELECT DISTINCT Yea || '-' || Mon FROM AttenSum ORDER BY 1"),
            (std::vector<std::string>{"2023-12", "2024-01", "2024-02", "2024-03"}));
  // The month is cut out of the date text: 2024-01-26 gives 2024 and 01, which match Yea and Mon
  // because those are texts with a leading zero. Sums of fractions are compared with a small
  // tolerance.
  EXPECT_EQ(r.One("SELECT count(*) FROM AttenSum s JOIN (SELECT EmpID, substr(WkDate,1,4) y, "
                  "substr(WkDate,6,2) m, sum(AttDays) a, sum(OTDays) o FROM AttenResult GROUP BY "
                  "1,2,3) t ON t.EmpID=s.EmpID AND t.y=s.Yea AND t.m=s.Mon WHERE "
                  "abs(t.a - s.AttDays) > 1e-9 OR abs(t.o - s.OTDays) > 1e-9"),
            "0");
  EXPECT_EQ(r.One("SELECT count(*) FROM AttenSum"), std::to_string(counts_.summaryRows));
  // PayDetail has as many rows as AttenSum, one count serving for both.
  EXPECT_EQ(r.One("SELECT count(*) FROM PayDetail"), std::to_string(counts_.summaryRows));
  // Net pay is base pay, overtime, allowance and bonus, less deduction, insurance and tax.
  EXPECT_EQ(r.One("SELECT count(*) FROM PayDetail WHERE abs(BasePay + OTPay + Allowance + Bonus "
                  "- Deduction - Insurance - Tax - NetPay) > 1e-6"),
            "0");
  // The team totals without employee numbers add up to the wage detail.
  EXPECT_EQ(r.One("SELECT count(*) FROM DeptPaySum s JOIN (SELECT Factory, Dept, Team, "
                  "WageType, Yea, Mon, count(*) n, sum(NetPay) p FROM PayDetail GROUP BY 1,2,3,4,"
                  "5,6) d USING (Factory, Dept, Team, WageType, Yea, Mon) WHERE d.n <> "
                  "s.HeadCount OR abs(d.p - s.TotalPay) > 1e-6"),
            "0");
  // The join above can't see a team that is missing from either side. The grand total of heads
  // does: it must equal the number of wage rows.
  EXPECT_EQ(r.One("SELECT sum(HeadCount) FROM DeptPaySum"), std::to_string(counts_.summaryRows));
  EXPECT_EQ(r.One("SELECT count(*) FROM PayDetail WHERE Mon='03' AND Yea='2024'") != "0", true);
}

TEST_F(SampleDatabase, UsersRightsAndCaptions) {
  Reader r = db();
  EXPECT_EQ(r.Column("SELECT UserName FROM UserInfo ORDER BY UserName"),
            (std::vector<std::string>{"admin", "clerk", "guest", "manager"}));
  // The guest exists as a user but has no rights row, which gives a case of a user who may do
  // nothing.
  EXPECT_EQ(r.One("SELECT count(*) FROM UserRight WHERE UserName='guest'"), "0");
  // Captions are stored per deliverable, control and language. The languages are 1028 for
  // traditional and 2052 for simplified, the numbers the language setting also takes.
  EXPECT_EQ(r.One("SELECT Caption FROM ControlInfo WHERE ResKey='Tallymonth' AND "
                  "ControlName='CmdConfirm' AND LangType=1028"),
            "確定");
  EXPECT_EQ(r.One("SELECT Caption FROM ControlInfo WHERE ResKey='Tallysum' AND "
                  "ControlName='Label5' AND LangType=2052"),
            "标题：");
}

using testing::FileBytes;

TEST(SampleDatabaseGeneration, SameSeedSameFileOtherSeedOtherData) {
  const testing::ScratchFolder folder("samples-seed");
  WriteSampleDatabase(folder / "a.db", {.employees = 30, .seed = 7});
  WriteSampleDatabase(folder / "b.db", {.employees = 30, .seed = 7});
  WriteSampleDatabase(folder / "c.db", {.employees = 30, .seed = 8});
  // Equal seeds must give equal bytes, so nothing that varies between runs, such as the current
  // time or an unordered container's order, may reach the file.
  EXPECT_EQ(FileBytes(folder / "a.db"), FileBytes(folder / "b.db"));
  // For the other seed the people are compared, not the bytes, which shows that the data itself
  // differs.
  std::string people = "SELECT group_concat(Employee || WageType || JoinDate) FROM PersInfo";
  EXPECT_NE(Reader(folder / "a.db").One(people), Reader(folder / "c.db").One(people));
}

TEST(SampleDatabaseGeneration, SizeScalesAndReplacesAnOldFile) {
  const testing::ScratchFolder folder("samples-size");
  fs::path path = folder / "host.db";
  { std::ofstream(path) << "not a database"; }
  // The path holds plain text that SQLite could not open as a database, so success here means that
  // the old file was replaced and not extended.
  SampleCounts counts = WriteSampleDatabase(path, {.employees = 600});
  EXPECT_EQ(counts.employees, 600);
  EXPECT_EQ(counts.leavers, 50);
  Reader r(path);
  // Five times the default size adds people but no teams: they still spread over 18 combinations
  // of factory, department and team.
  EXPECT_EQ(r.One("SELECT count(*) FROM PersInfo"), "600");
  EXPECT_EQ(r.One("SELECT count(DISTINCT Factory || '/' || Dept || '/' || Team) FROM PersInfo"),
            "18");
  // The people of the default sample stay the same in a larger one.
  fs::path small = folder / "small.db";
  WriteSampleDatabase(small);
  // The inner query picks the 50 lowest employee numbers, which both samples contain. Their names
  // and teams must not depend on how many people follow.
  std::string first =
      "SELECT group_concat(EmpID || Employee || Team) FROM (SELECT * FROM "
      "PersInfo ORDER BY EmpID LIMIT 50)";
  EXPECT_EQ(Reader(small).One(first), r.One(first));
  // Exactly the two databases remain in the folder, so no journal or temporary file was left
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST(SampleDatabaseGeneration, RefusesBadSizesAndUnwritablePaths) {
  const testing::ScratchFolder folder("samples-bad");
  // Zero and a negative size are refused, and so is 100001. The check must come before any file is
  // made, or the last assertion would fail.
  for (int32_t size : {0, -5, 100001}) {
    EXPECT_THROW(WriteSampleDatabase(folder / "x.db", {.employees = size}), Error) << size;
  }
  try {
    // The parent folder does not exist and must not be created on the way. The error has to name
    // the path, here recognised by the word "missing".
    WriteSampleDatabase(folder / "missing" / "x.db");
    FAIL() << "wrote into a missing folder";
  } catch (const Error& e) {
    EXPECT_NE(e.Description().find("missing"), std::string::npos) << e.Description();
  }
  // Looks at the folder after all the refused calls together: none of them may leave a partial
  // database or a new folder.
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace tally::samples
