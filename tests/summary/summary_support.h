#pragma once
// Small real stand-ins for the window's parts that the summary generator and command talk to,
// and the sample database the tests run on.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/connection.h"
#include "tests/common/recording_dialogs.h"
#include "tests/common/recording_progress.h"

namespace tally::testing {

// The sample host database, written once per test program.
const std::filesystem::path& SampleDatabase();
std::shared_ptr<db::Connection> OpenSample();

// The folder of the checked-in summary test templates and the sample templates.
std::filesystem::path FixtureFile(const std::string& name);
std::filesystem::path SampleTemplate(const std::string& name);

// The first n employees with AttenSum rows for the period, in number order.
std::vector<std::string> SummaryEmployees(db::Connection& connection, const std::string& year,
                                          const std::string& month, int n);

}  // namespace tally::testing
