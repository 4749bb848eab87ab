// Both drivers over the sample host database: every table read through the embedded driver and
// through ODBC must give the same rows, types and values.
#include <gtest/gtest.h>

#include <memory>

#include "automation/calendar.h"
#include "database/connection.h"
#include "samples/sample_database.h"
#include "tests/automation/variant_printer.h"
#include "tests/common/scratch_folder.h"

namespace tally::db {
namespace {

class SampleDatabaseTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, since writing the sample is the costly part and the tests only
  // read it. The folder must be made before the file path, and the returned counts are kept for
  // comparison with what the drivers read.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<testing::ScratchFolder>();
    file_ = folder_->Path() / "host.db";
    samples::SampleOptions options;
    options.employees = 24;
    counts_ = samples::WriteSampleDatabase(file_, options);
  }
  // Deletes the folder when the suite ends, not later when the program destroys its static
  // objects.
  static void TearDownTestSuite() { folder_.reset(); }

  // Opens a new read-only connection at each call, so the tests share the file but no session.
  static std::shared_ptr<Connection> Sqlite() {
    return OpenConnection("sqlite:" + file_.string(), true);
  }
  static std::shared_ptr<Connection> Odbc() {
    return OpenConnection(
        "odbc:Driver=" TALLY_SQLITE_ODBC_DRIVER ";Database=" + file_.string() + ";", true);
  }

  static std::unique_ptr<testing::ScratchFolder> folder_;
  static std::filesystem::path file_;
  static samples::SampleCounts counts_;
};

std::unique_ptr<testing::ScratchFolder> SampleDatabaseTest::folder_;
std::filesystem::path SampleDatabaseTest::file_;
samples::SampleCounts SampleDatabaseTest::counts_;

TEST_F(SampleDatabaseTest, BothDriversReadEveryTableAlike) {
  auto sqlite = Sqlite();
  auto odbc = Odbc();
  Recordset tables =
      sqlite->Execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  // Guards the loop below, which would pass without comparing anything if the list of tables were
  // empty.
  ASSERT_GT(tables.RecordCount(), 5);
  for (; !tables.AtEnd(); tables.MoveNext()) {
    const std::string table = tables.Fields().Item("name").Value().ToText();
    // rowid keeps the order the same on both sides for tables without a key.
    const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    const Recordset a = sqlite->Execute(sql);
    const Recordset b = odbc->Execute(sql);
    // Names and row counts are asserted first, because the loops take their limits from a and use
    // the same indexes on b.
    ASSERT_EQ(a.ColumnNames(), b.ColumnNames()) << table;
    ASSERT_EQ(a.RecordCount(), b.RecordCount()) << table;
    for (size_t r = 0; r < static_cast<size_t>(a.RecordCount()); ++r) {
      for (size_t c = 0; c < a.ColumnNames().size(); ++c) {
        // Stops at the first difference and prints its place and both texts, since one fault in
        // reading a type could repeat in a great many cells.
        ASSERT_EQ(a.At(r, c), b.At(r, c))
            << table << " row " << r << " column " << a.ColumnNames()[c] << ": '"
            << a.At(r, c).ToText() << "' vs '" << b.At(r, c).ToText() << "'";
      }
    }
  }
}

TEST_F(SampleDatabaseTest, AttendanceDatesAreDatesInThePeriod) {
  for (const auto& connection : {Sqlite(), Odbc()}) {
    Recordset rs = connection->Execute(
        "SELECT EmpID, WkDate FROM AttenResult WHERE WkDate BETWEEN ? AND ? ORDER BY WkDate",
        {Variant(MakeDate(2024, 1, 1)), Variant(MakeDate(2024, 1, 31))});
    ASSERT_GT(rs.RecordCount(), 0) << connection->DriverName();
    const Variant first = rs.Fields().Item("wkdate").Value();
    ASSERT_EQ(first.GetType(), Variant::Type::Date) << connection->DriverName();
    // The rows are sorted by date, so the first is the earliest and this one check covers the
    // lower bound for all of them.
    EXPECT_GE(first.ToDate().serial, MakeDate(2024, 1, 1).serial);
    // The count is compared as a double, so the check does not depend on which number type a
    // driver gives for count(*).
    EXPECT_EQ(connection->Execute("SELECT count(*) AS n FROM AttenResult")
                  .Fields()
                  .Item("n")
                  .Value()
                  .ToDouble(),
              static_cast<double>(counts_.attendanceRows))
        << connection->DriverName();
  }
}

}  // namespace
}  // namespace tally::db
