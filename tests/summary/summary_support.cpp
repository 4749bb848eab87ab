/*
 * Gives the summary tests their sample database, template paths and employee numbers; the database
 * is shared by the whole test program, so a change one test makes in it is seen by later ones.
 */
#include "tests/summary/summary_support.h"

#include "samples/sample_database.h"
#include "tests/common/scratch_folder.h"

namespace tally::testing {

namespace {

struct SampleFile {
  // Must stay declared before file, whose initialiser uses it; the constructor body then writes
  // the database there.
  ScratchFolder folder{"summary-sample"};
  std::filesystem::path file = folder / "host.db";
  SampleFile() { samples::WriteSampleDatabase(file); }
};

}  // namespace

const std::filesystem::path& SampleDatabase() {
  // Built on the first call and kept until the program ends, when the folder member is destroyed
  // too.
  static SampleFile sample;
  return sample.file;
}

std::shared_ptr<db::Connection> OpenSample() {
  return db::OpenConnection("sqlite:" + SampleDatabase().string());
}

std::filesystem::path FixtureFile(const std::string& name) {
  return std::filesystem::path(TALLY_SOURCE_DIR) / "tests" / "summary" / "fixtures" / name;
}

std::filesystem::path SampleTemplate(const std::string& name) {
  return std::filesystem::path(TALLY_SOURCE_DIR) / "samples" / "templates" / name;
}

std::vector<std::string> SummaryEmployees(db::Connection& connection, const std::string& year,
                                          const std::string& month, int n) {
  // Returns fewer than n ids when the period has fewer rows, so callers check the size.
  db::Recordset rows = connection.Execute(
      "select EmpID from AttenSum where Yea = ? and Mon = ? order by EmpID limit ?",
      {Variant(year), Variant(month), Variant(static_cast<int32_t>(n))});
  std::vector<std::string> ids;
  for (; !rows.AtEnd(); rows.MoveNext())
    ids.push_back(rows.Fields().Item("EmpID").Value().ToText());
  return ids;
}

}  // namespace tally::testing
