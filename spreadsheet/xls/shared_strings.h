#pragma once
// The shared string table (SST) and its index (EXTSST).

#include <cstdint>
#include <string>
#include <vector>

#include "spreadsheet/xls/biff_records.h"

namespace tally::sheet::xls {

// Every string of an SST record and its CONTINUE records, rich text and phonetic data
// dropped. A count larger than what the record holds is not trusted.
std::vector<std::string> ReadSharedStrings(const Record& record);

// Writes SST (split into CONTINUE records, strings crossing them as the format wants)
// followed by EXTSST. `references` is the number of LABELSST cells.
void WriteSharedStrings(RecordWriter& out, const std::vector<std::string>& strings,
                        uint32_t references);

// A record holding one XLUnicodeString (STRING): a long text goes on in CONTINUE records,
// each starting with the width flag as the format wants.
void WriteStringRecord(RecordWriter& out, uint16_t type, const std::string& text);

// XLUnicodeString bytes: 16-bit count, flags, characters (Latin-1 when they all fit).
void AppendUnicodeString(std::vector<uint8_t>& out, const std::string& utf8, bool shortCount);

}  // namespace tally::sheet::xls
