#include "database/odbc_handles.h"

#include <utility>
#include <vector>

#include "automation/error.h"
#include "database/driver_error.h"

namespace tally::db {

OdbcHandle::OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
  if (!Succeeded(SQLAllocHandle(type, parent, &handle_))) {
    handle_ = SQL_NULL_HANDLE;
    throw Error(kUnspecifiedFailure,
                "ODBC: cannot allocate a handle of type " + std::to_string(type), "ODBC");
  }
}

OdbcHandle::OdbcHandle(OdbcHandle&& other) noexcept
    : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}

OdbcHandle& OdbcHandle::operator=(OdbcHandle&& other) noexcept {
  if (this != &other) {
    Free();
    type_ = other.type_;
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

OdbcHandle::~OdbcHandle() {
  Free();
}

void OdbcHandle::Free() {
  if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
  handle_ = SQL_NULL_HANDLE;
}

OdbcDiagnostics ReadDiagnostics(const OdbcHandle& handle) {
  OdbcDiagnostics result;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLCHAR> text(1024);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRec(handle.Type(), handle.Get(), record, state, &native, text.data(),
                                 static_cast<SQLSMALLINT>(text.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
      text.resize(static_cast<size_t>(length) + 1);
      rc = SQLGetDiagRec(handle.Type(), handle.Get(), record, state, &native, text.data(),
                         static_cast<SQLSMALLINT>(text.size()), &length);
    }
    if (!Succeeded(rc)) break;
    if (record == 1) result.native = native;
    if (!result.message.empty()) result.message += "; ";
    const size_t size = std::min<size_t>(static_cast<size_t>(length), text.size() - 1);
    result.message.append("[").append(reinterpret_cast<const char*>(state)).append("] ");
    result.message.append(reinterpret_cast<const char*>(text.data()), size);
  }
  if (result.message.empty()) result.message = "ODBC call failed without diagnostics";
  return result;
}

}  // namespace tally::db
