#include "tests/hostkit/sample_host.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "hostkit/components.h"
#include "samples/sample_database.h"

namespace tally::hostkit::testing {

SampleHost& SampleHost::Get() {
  static SampleHost host;
  return host;
}

SampleHost::SampleHost() {
  const char* base = std::getenv("TALLY_TEST_TMP");
  std::filesystem::path root =
      base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(root);
  std::string pattern = (root / "hostkit-sample.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + root.string());
  folder = pattern;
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
