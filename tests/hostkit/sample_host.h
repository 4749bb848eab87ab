#pragma once
// The generated sample database, written once per test program, opened read-only as the host
// opens it, with the host components registered on that connection.

#include <filesystem>
#include <memory>
#include <string>

#include "database/connection.h"
#include "database/recordset.h"
#include "tests/common/scratch_folder.h"

namespace tally::hostkit::testing {

class SampleHost {
 public:
  static SampleHost& Get();
  ~SampleHost();

  std::shared_ptr<db::Connection> connection;
  tally::testing::ScratchFolder folder{"hostkit-sample"};

  // The first column of the first row, as text ("" when there is none).
  std::string Scalar(const std::string& sql) const;

 private:
  SampleHost();
};

}  // namespace tally::hostkit::testing
