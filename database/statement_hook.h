#pragma once
// A seam for the tests, resolved at link time: each driver calls BeforeStatement at the start
// of Execute. The library's own definition does nothing; a test program that links the
// statement faults (tests/common/statement_faults.cpp) defines it again, and the dynamic
// linker binds the drivers' calls to that definition. Shipped programs carry no fault logic.

#include <string_view>

namespace tally::db {

// driver is "sqlite" or "odbc"; sql the statement about to run.
void BeforeStatement(std::string_view driver, std::string_view sql);

}  // namespace tally::db
