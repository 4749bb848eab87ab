#pragma once
// Rows fetched many at a time into bound buffers: one driver call per block of rows instead
// of one per value, which is most of a large result's cost on a server.

#include <optional>
#include <string_view>
#include <vector>

#include "automation/variant.h"
#include "database/odbc_handles.h"
#include "database/odbc_values.h"
#include "database/recordset.h"

namespace tally::db {

// Every row of the executed statement, blockRows at a time, when each column has a small known size
// and the driver takes bound row arrays. nullopt otherwise, with the statement unbound: untouched
// (rerun false), or with its cursor closed because a value was longer than its column said
// (rerun true: execute it again and read value by value). A failing fetch throws the
// driver's error.
std::optional<Recordset> FetchInBlocks(const OdbcHandle& statement,
                                       const std::vector<OdbcColumn>& columns, std::string_view sql,
                                       size_t blockRows, bool& rerun);

}  // namespace tally::db
