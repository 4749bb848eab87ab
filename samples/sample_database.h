#pragma once
// The sample host database: the schema of samples/schema.sql filled with employees,
// attendance and monthly summaries generated from a fixed seed.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tally::samples {

struct SampleOptions {
  int32_t employees = 120;   // staff in PersInfo; leavers come on top (one per twelve)
  uint64_t seed = 20240126;  // the same seed and size always give the same data
};

struct SampleCounts {
  int32_t employees = 0;             // PersInfo rows
  int32_t leavers = 0;               // DimissionInfo rows
  int64_t attendanceRows = 0;        // AttenResult rows
  int64_t leaverAttendanceRows = 0;  // dimAttenResult rows
  int32_t exchangedRestRows = 0;
  int32_t summaryRows = 0;  // AttenSum rows (PayDetail has as many)
};

// First and last day of the attendance data.
inline constexpr const char* kFirstDay = "2023-12-01";
inline constexpr const char* kLastDay = "2024-03-31";

// Writes a new SQLite database at path, replacing a file of that name only once the new one is
// complete. Error with the database's message when it cannot be written; Error 5 for a size
// below 1 or above 100000.
SampleCounts WriteSampleDatabase(const std::filesystem::path& path,
                                 const SampleOptions& options = {});

// The text of samples/schema.sql: tables and fixed reference data.
std::string_view SchemaSql();

}  // namespace tally::samples
