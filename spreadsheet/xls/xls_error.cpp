#include "spreadsheet/xls/xls_error.h"

#include <cstdio>

namespace tally::sheet::xls {

const char* StatusName(XlsStatus status) {
  switch (status) {
    case XlsStatus::NotCompoundFile:
      return "not an Excel workbook";
    case XlsStatus::DamagedContainer:
      return "damaged compound file";
    case XlsStatus::NoWorkbookStream:
      return "no Workbook stream";
    case XlsStatus::OldFormat:
      return "unsupported old format";
    case XlsStatus::Encrypted:
      return "encrypted workbook";
    case XlsStatus::DamagedRecord:
      return "damaged record";
    case XlsStatus::BadFormula:
      return "formula not translatable";
    case XlsStatus::FormatLimit:
      return "beyond the limits of the .xls format";
  }
  return "error";
}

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
