/*
 * Converts strings between UTF-8 and the counted, flagged form used in records. Text whose UTF-16
 * units are all below 0x100 is stored in one byte each, other text in two. Both record writers
 * split long text over CONTINUE records and repeat the flag byte when a string goes on in the next
 * one.
 */
#include "spreadsheet/xls/shared_strings.h"

#include <algorithm>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/utf16.h"

namespace tally::sheet::xls {

std::vector<std::string> ReadSharedStrings(const Record& record) {
  RecordCursor cur(record);
  cur.U32();  // total references
  uint32_t unique = cur.U32();
  std::vector<std::string> strings;
  // Each string takes at least 3 bytes: never reserve more than the record can hold.
  strings.reserve(std::min<size_t>(unique, record.data.size() / 3));
  while (strings.size() < unique && !cur.AtEnd()) strings.push_back(cur.UnicodeString());
  return strings;
}

namespace {

bool FitsLatin1(const std::u16string& units) {
  return std::all_of(units.begin(), units.end(), [](char16_t c) { return c < 0x100; });
}

// count characters from at: one byte each when narrow ("compressed"), else two.
void PutChars(ByteSink& sink, const std::u16string& units, size_t at, size_t count, bool narrow) {
  for (size_t k = 0; k < count; ++k) {
    if (narrow) {
      sink.U8(uint8_t(units[at + k]));
    } else {
      sink.U16(units[at + k]);
    }
  }
}

}  // namespace

// The count is in UTF-16 units and is cast to 8 or 16 bits while all units are written, so the
// text must have at most 255 or 65,535 units for the two to agree.
void AppendUnicodeString(std::vector<uint8_t>& out, const std::string& utf8, bool shortCount) {
  std::u16string units = ToUtf16(utf8);
  ByteSink sink(out);
  if (shortCount) {
    sink.U8(uint8_t(units.size()));
  } else {
    sink.U16(uint16_t(units.size()));
  }
  bool narrow = FitsLatin1(units);
  sink.U8(narrow ? 0 : 1);
  PutChars(sink, units, 0, units.size(), narrow);
}

void WriteStringRecord(RecordWriter& out, uint16_t type, const std::string& text) {
  std::u16string units = ToUtf16(text);
  bool narrow = FitsLatin1(units);
  size_t charSize = narrow ? 1 : 2;
  std::vector<uint8_t> body;
  ByteSink sink(body);
  sink.U16(uint16_t(units.size()));
  sink.U8(narrow ? 0 : 1);
  size_t at = 0;
  uint16_t recordType = type;
  // The record is written before the end test, so an empty text still gives one record with its
  // count and flag.
  for (;;) {
    size_t room = (kMaxRecordBody - body.size()) / charSize;
    size_t chunk = std::min(room, units.size() - at);
    PutChars(sink, units, at, chunk, narrow);
    at += chunk;
    out.Write(recordType, body);
    if (at >= units.size()) break;
    body.clear();
    sink.U8(narrow ? 0 : 1);
    recordType = rec::kContinue;
  }
}

void WriteSharedStrings(RecordWriter& out, const std::vector<std::string>& strings,
                        uint32_t references) {
  // Records are built in place in the output buffer: a header gets length 0 first, and endRecord
  // fills it in. Offsets are kept instead of pointers because the buffer may move as it grows.
  std::vector<uint8_t>& stream = out.Buffer();
  size_t recordStart = stream.size();  // header of the record being filled
  auto bodySize = [&] { return stream.size() - recordStart - 4; };
  auto beginRecord = [&](uint16_t type) {
    recordStart = stream.size();
    ByteSink(stream).U16(type);
    ByteSink(stream).U16(0);
  };
  auto endRecord = [&] { Store16(stream.data() + recordStart + 2, uint16_t(bodySize())); };

  // This keeps the index to at most 128 entries: 1,000 strings give a bucket of 8 and 125 entries,
  // 10,000 give 79 and 127.
  const size_t bucket = std::max<size_t>(8, strings.size() / 128 + 1);
  std::vector<std::pair<uint32_t, uint16_t>> index;  // stream offset, offset in record

  beginRecord(rec::kSst);
  ByteSink sink(stream);
  sink.U32(references);
  sink.U32(uint32_t(strings.size()));
  std::u16string units;
  for (size_t i = 0; i < strings.size(); ++i) {
    ToUtf16(strings[i], units);
    bool narrow = FitsLatin1(units);
    size_t charSize = narrow ? 1 : 2;
    // Header and the first character stay together.
    if (bodySize() + 3 + (units.empty() ? 0 : charSize) > kMaxRecordBody) {
      // A CONTINUE started between strings has no flag byte of its own; the string's header comes
      // first.
      endRecord();
      beginRecord(rec::kContinue);
    }
    // Taken after the possible record change, so that the offsets name the record that really
    // holds the string. The offset in the record counts its 4 header bytes.
    if (i % bucket == 0) {
      index.emplace_back(uint32_t(stream.size()), uint16_t(stream.size() - recordStart));
    }
    sink.U16(uint16_t(units.size()));
    sink.U8(narrow ? 0 : 1);
    size_t at = 0;
    while (at < units.size()) {
      size_t room = (kMaxRecordBody - bodySize()) / charSize;
      // With one byte left, a two-byte character also gives room 0 and is not split.
      if (room == 0) {
        endRecord();
        beginRecord(rec::kContinue);
        sink.U8(narrow ? 0 : 1);
        continue;
      }
      size_t chunk = std::min(room, units.size() - at);
      PutChars(sink, units, at, chunk, narrow);
      at += chunk;
    }
  }
  endRecord();

  std::vector<uint8_t> ext;
  ByteSink e(ext);
  e.U16(uint16_t(bucket));
  for (auto& [offset, inRecord] : index) {
    e.U32(offset);
    e.U16(inRecord);
    e.U16(0);
  }
  out.Write(rec::kExtSst, ext);
}

}  // namespace tally::sheet::xls
