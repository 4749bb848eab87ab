#pragma once
// Owned ODBC handles and the driver's diagnostics.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

namespace tally::db {

// One ODBC handle, freed when dropped.
class OdbcHandle {
 public:
  OdbcHandle() = default;
  // Allocates a handle of type under parent (SQL_NULL_HANDLE for an environment).
  OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
  OdbcHandle(OdbcHandle&& other) noexcept;
  OdbcHandle& operator=(OdbcHandle&& other) noexcept;
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;
  ~OdbcHandle();

  SQLHANDLE Get() const { return handle_; }
  SQLSMALLINT Type() const { return type_; }

 private:
  void Free();
  SQLSMALLINT type_ = 0;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

struct OdbcDiagnostics {
  int32_t native = 0;   // the first record's native code
  std::string message;  // "[SQLSTATE] text" of every record, joined by "; "
};

OdbcDiagnostics ReadDiagnostics(const OdbcHandle& handle);

inline bool Succeeded(SQLRETURN rc) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

}  // namespace tally::db
