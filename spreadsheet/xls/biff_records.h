#pragma once
// BIFF records: a 4-byte header (type, size) and up to 8224 bytes of body; longer
// contents go on in CONTINUE records, which the reader joins to the record before them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tally::sheet::xls {

inline constexpr size_t kMaxRecordBody = 8224;

struct Record {
  uint16_t type = 0;
  uint64_t offset = 0;            // of the header in the stream
  std::span<const uint8_t> data;  // body with the bodies of its CONTINUE records appended
  std::vector<uint32_t> breaks;   // where each CONTINUE body begins in data
};

class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> stream, size_t position = 0);
  // false at the end of the stream; XlsError when a header claims more than the stream has.
  // The record's data stays valid until the next call.
  bool Next(Record& record);
  size_t Position() const { return pos_; }
  void Seek(size_t position) { pos_ = position; }

 private:
  std::span<const uint8_t> stream_;
  size_t pos_;
  std::vector<uint8_t> joined_;
};

// Bounds-checked reading of one record's body; strings follow the CONTINUE rules.
class RecordCursor {
 public:
  explicit RecordCursor(const Record& record, size_t position = 0);

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  double F64();
  void Skip(size_t count);
  const uint8_t* Take(size_t count);  // pointer to count bytes, then past them
  size_t Position() const { return pos_; }
  size_t Remaining() const { return record_.data.size() - pos_; }
  bool AtEnd() const { return pos_ >= record_.data.size(); }

  // XLUnicodeString: 16-bit count (or 8-bit with shortCount), flags, optional rich-text
  // runs and phonetic data, which are skipped. Character data crossing a CONTINUE
  // boundary starts again with a flag byte there.
  std::string UnicodeString(bool shortCount = false);
  // Characters only, count already known (flag byte first).
  std::string UnicodeChars(size_t count);

  [[noreturn]] void Damaged(const std::string& what) const;

 private:
  void Need(size_t count) const;
  size_t NextBreak() const;
  bool AtBreak() const;
  std::string Chars(size_t count, bool wide);

  const Record& record_;
  size_t pos_;
};

// Appends records to a stream.
class RecordWriter {
 public:
  explicit RecordWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Bodies longer than one record go on in CONTINUE records, split every 8224 bytes.
  void Write(uint16_t type, std::span<const uint8_t> body);
  // As read: the CONTINUE records split where they were.
  void WriteAsRead(uint16_t type, std::span<const uint8_t> body,
                   const std::vector<uint32_t>& breaks);
  size_t Size() const { return out_.size(); }
  std::vector<uint8_t>& Buffer() { return out_; }

 private:
  void Header(uint16_t type, size_t size);
  std::vector<uint8_t>& out_;
};

// Name of a record type for messages ("LABELSST"), or its number in hex.
std::string RecordName(uint16_t type);

}  // namespace tally::sheet::xls
