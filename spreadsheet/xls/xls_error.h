#pragma once
// Failures of the .xls reader and writer: what went wrong, where in the file, and why.

#include <cstdint>
#include <string>

#include "spreadsheet/codec.h"

namespace tally::sheet::xls {

enum class XlsStatus {
  NotCompoundFile,   // neither a compound file nor a BIFF stream
  DamagedContainer,  // FAT, DIFAT, mini FAT or directory broken
  NoWorkbookStream,
  OldFormat,  // BIFF2 to BIFF5
  Encrypted,
  DamagedRecord,  // a record too short or with impossible values
  BadFormula,     // token stream or formula text we cannot translate
  FormatLimit,    // the workbook does not fit the format
};

// The reader's status for each kind of failure.
OpenStatus OpenStatusOf(XlsStatus status);

// An OpenError (1004) that also says what kind of .xls failure it is and at which byte of
// the stream it was found, like a parser's result with status and offset. Detail is
// description unless told otherwise.
class XlsError : public OpenError {
 public:
  XlsError(XlsStatus status, uint64_t offset, const std::string& description);
  XlsError(XlsStatus status, uint64_t offset, const std::string& description,
           const std::string& detail);

  XlsStatus Status() const { return status_; }
  uint64_t Offset() const { return offset_; }

 private:
  XlsStatus status_;
  uint64_t offset_;
};

[[noreturn]] void Fail(XlsStatus status, uint64_t offset, const std::string& description);

// "0x1a2b"
std::string Hex(uint64_t value);

}  // namespace tally::sheet::xls
