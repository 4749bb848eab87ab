#include "spreadsheet/xls/xls_error.h"

#include <cstdio>

namespace tally::sheet::xls {

OpenStatus OpenStatusOf(XlsStatus status) {
  switch (status) {
    case XlsStatus::NotCompoundFile:
    case XlsStatus::NoWorkbookStream:
      return OpenStatus::NotAWorkbook;
    case XlsStatus::DamagedContainer:
      return OpenStatus::DamagedCompoundFile;
    case XlsStatus::OldFormat:
      return OpenStatus::UnsupportedVersion;
    case XlsStatus::Encrypted:
      return OpenStatus::Encrypted;
    case XlsStatus::FormatLimit:
      return OpenStatus::TooLarge;
    case XlsStatus::DamagedRecord:
    case XlsStatus::BadFormula:
      break;
  }
  return OpenStatus::DamagedContent;
}

namespace {

// Statuses whose words say it all need no detail; the others keep what was found where.
bool NeedsDetail(XlsStatus status) {
  const OpenStatus open = OpenStatusOf(status);
  return open == OpenStatus::DamagedContent || open == OpenStatus::DamagedCompoundFile ||
         open == OpenStatus::TooLarge;
}

}  // namespace

XlsError::XlsError(XlsStatus status, uint64_t offset, const std::string& description)
    : XlsError(status, offset, description, NeedsDetail(status) ? description : std::string()) {}

XlsError::XlsError(XlsStatus status, uint64_t offset, const std::string& description,
                   const std::string& detail)
    : OpenError(OpenStatusOf(status), description, detail), status_(status), offset_(offset) {}

void Fail(XlsStatus status, uint64_t offset, const std::string& description) {
  throw XlsError(status, offset, description);
}

std::string Hex(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

}  // namespace tally::sheet::xls
