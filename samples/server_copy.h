#pragma once
// The sample host database on a server: every table of a sample SQLite file created on the
// server the way its users create tables (unquoted names, DATE columns, UTF-8 text) and
// filled with the same rows.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "database/connection.h"

namespace tally::samples {

struct ServerCopyCounts {
  int32_t tables = 0;
  int64_t rows = 0;
};

// server must be writable and must not hold any of the sample's tables yet (Error 3010
// naming the first one that exists: nothing is then written). All or nothing: any other
// failure drops the tables made so far and is thrown; a refused CREATE says what to grant.
// progress, when given, hears each table's name before it is copied.
ServerCopyCounts CopySampleToServer(const std::filesystem::path& sqliteFile, db::Connection& server,
                                    const std::function<void(const std::string&)>& progress = {});

}  // namespace tally::samples
