#include "tests/hostkit/sample_host.h"

#include "hostkit/components.h"
#include "samples/sample_database.h"

namespace tally::hostkit::testing {

SampleHost& SampleHost::Get() {
  static SampleHost host;
  return host;
}

SampleHost::SampleHost() {
  samples::WriteSampleDatabase(folder / "host.db");
  connection = db::OpenConnection("sqlite:" + (folder / "host.db").string(), true);
  RegisterHostComponents(connection);
}

// The connection closes before the folder goes.
SampleHost::~SampleHost() {
  connection.reset();
}

std::string SampleHost::Scalar(const std::string& sql) const {
  db::Recordset rows = connection->Execute(sql);
  if (rows.RecordCount() < 1) return "";
  return rows.Fields().Item(size_t{0}).Value().ToText();
}

}  // namespace tally::hostkit::testing
