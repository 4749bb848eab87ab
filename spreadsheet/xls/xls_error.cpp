#include "spreadsheet/xls/xls_error.h"

#include <cstdio>

namespace tally::sheet::xls {

XlsError::XlsError(XlsStatus status, uint64_t offset, const std::string& description)
    : tally::Error(errc::kApplicationDefined, description), status_(status), offset_(offset) {}

void Fail(XlsStatus status, uint64_t offset, const std::string& description) {
  throw XlsError(status, offset, description);
}

std::string Hex(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

}  // namespace tally::sheet::xls
