#include "database/statement_hook.h"

namespace tally::db {

// In a file of its own, so that no caller can inline it past a test's definition.
void BeforeStatement(std::string_view, std::string_view) {}

}  // namespace tally::db
