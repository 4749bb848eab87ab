#include "tests/hostkit/sample_host.h"

#include "hostkit/components.h"
#include "samples/sample_database.h"
#include "tests/common/test_folder.h"

namespace tally::hostkit::testing {

SampleHost& SampleHost::Get() {
  static SampleHost host;
  return host;
}

SampleHost::SampleHost() {
  folder = tally::testing::MakeTestFolder("hostkit-sample");
  samples::WriteSampleDatabase(folder / "host.db");
  connection = db::OpenConnection("sqlite:" + (folder / "host.db").string(), true);
  RegisterHostComponents(connection);
}

SampleHost::~SampleHost() {
  connection.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

std::string SampleHost::Scalar(const std::string& sql) const {
  db::Recordset rows = connection->Execute(sql);
  if (rows.RecordCount() < 1) return "";
  return rows.Fields().Item(size_t{0}).Value().ToText();
}

}  // namespace tally::hostkit::testing
