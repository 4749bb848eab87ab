/*
 * Walks a BIFF stream record by record, decodes the fields inside a body and writes records back
 * out. RecordReader fills a Record whose breaks tell RecordCursor where a CONTINUE body starts;
 * string reading depends on them because a character flag byte stands there. The cursor holds a
 * reference to the Record, so its work must be done before the reader's next call replaces the
 * data. With the breaks kept beside the data, WriteAsRead can repeat the split it was read with,
 * while Write cuts by size alone. Damaged input ends in Fail with the offset of the record at
 * fault.
 */
#include "spreadsheet/xls/biff_records.h"

#include <algorithm>
#include <cstring>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/utf16.h"
#include "spreadsheet/xls/xls_error.h"

namespace tally::sheet::xls {

RecordReader::RecordReader(std::span<const uint8_t> stream, size_t position)
    : stream_(stream), pos_(position) {}

bool RecordReader::Next(Record& record) {
  // One to three stray bytes after the last record count as the end of the stream, not as damage.
  if (pos_ + 4 > stream_.size()) return false;
  const uint8_t* h = stream_.data() + pos_;
  uint16_t type = Load16(h);
  size_t size = Load16(h + 2);
  if (pos_ + 4 + size > stream_.size()) {
    Fail(XlsStatus::DamagedRecord, pos_,
         "record " + RecordName(type) + " at offset " + Hex(pos_) + " claims " +
             std::to_string(size) + " bytes; the stream ends before");
  }
  record.type = type;
  record.offset = pos_;
  // Callers may reuse one Record for a whole stream, so breaks of the previous record must go.
  record.breaks.clear();
  size_t next = pos_ + 4 + size;
  // CONTINUE records belong to the record before them.
  if (next + 4 <= stream_.size() && Load16(stream_.data() + next) == rec::kContinue) {
    // Bytes are copied only when a CONTINUE follows. A body of 8224 bytes with a CONTINUE of 100
    // gives 8324 joined bytes and breaks {8224}.
    joined_.assign(h + 4, h + 4 + size);
    while (next + 4 <= stream_.size() && Load16(stream_.data() + next) == rec::kContinue) {
      size_t part = Load16(stream_.data() + next + 2);
      if (next + 4 + part > stream_.size()) {
        Fail(XlsStatus::DamagedRecord, next,
             "CONTINUE at offset " + Hex(next) + " runs past the end of the stream");
      }
      // Taken before the append, so it is the offset of this part's first byte. The offsets
      // therefore come out in ascending order, which the binary searches in NextBreak and AtBreak
      // need.
      record.breaks.push_back(uint32_t(joined_.size()));
      joined_.insert(joined_.end(), stream_.data() + next + 4, stream_.data() + next + 4 + part);
      next += 4 + part;
    }
    record.data = joined_;
  } else {
    // Without a CONTINUE the span points straight into the stream, and joined_ stays untouched.
    record.data = stream_.subspan(pos_ + 4, size);
  }
  // Moved only after the checks have passed, so after an error the position is still that of the
  // damaged record.
  pos_ = next;
  return true;
}

RecordCursor::RecordCursor(const Record& record, size_t position)
    : record_(record), pos_(position) {}

void RecordCursor::Damaged(const std::string& what) const {
  Fail(XlsStatus::DamagedRecord, record_.offset,
       "record " + RecordName(record_.type) + " at offset " + Hex(record_.offset) + ": " + what);
}

// Subtracts instead of adding count to pos_, which could overflow. The min covers a cursor built
// with a position past the end: the bytes left are then 0 rather than a wrapped huge number.
void RecordCursor::Need(size_t count) const {
  if (count > record_.data.size() - std::min(pos_, record_.data.size())) {
    Damaged("ends after " + std::to_string(record_.data.size()) + " bytes, " +
            std::to_string(count) + " more expected at byte " + std::to_string(pos_));
  }
}

uint8_t RecordCursor::U8() {
  Need(1);
  return record_.data[pos_++];
}

uint16_t RecordCursor::U16() {
  Need(2);
  uint16_t v = Load16(record_.data.data() + pos_);
  pos_ += 2;
  return v;
}

uint32_t RecordCursor::U32() {
  Need(4);
  uint32_t v = Load32(record_.data.data() + pos_);
  pos_ += 4;
  return v;
}

double RecordCursor::F64() {
  Need(8);
  double v = LoadDouble(record_.data.data() + pos_);
  pos_ += 8;
  return v;
}

void RecordCursor::Skip(size_t count) {
  Need(count);
  pos_ += count;
}

// The pointer leads into the record's data, so it lasts no longer than that data does. The bytes
// may span a CONTINUE boundary, since the bodies are joined.
const uint8_t* RecordCursor::Take(size_t count) {
  Need(count);
  const uint8_t* p = record_.data.data() + pos_;
  pos_ += count;
  return p;
}

size_t RecordCursor::NextBreak() const {
  // Looks for a break strictly after pos_: with breaks {10, 20} and pos_ 10 the answer is 20, the
  // end of the part that begins here. Past the last break it is the end of the data.
  auto it = std::upper_bound(record_.breaks.begin(), record_.breaks.end(), uint32_t(pos_));
  return it == record_.breaks.end() ? record_.data.size() : *it;
}

bool RecordCursor::AtBreak() const {
  return std::binary_search(record_.breaks.begin(), record_.breaks.end(), uint32_t(pos_));
}

// Reads part by part up to the next break. Five wide characters with 6 bytes left before a break
// give a chunk of 3; then the flag byte at the break is read, and the other 2 characters follow in
// the width it states.
std::string RecordCursor::Chars(size_t count, bool wide) {
  std::string out;
  std::u16string units;
  while (count > 0) {
    // Each CONTINUE that carries characters states their width again.
    if (AtBreak()) wide = U8() & 1;
    size_t room = NextBreak() - pos_;
    // An odd byte before a break holds no whole wide character: room 7 gives a chunk of 3 and
    // leaves the cursor one byte short of the break, which the test at the loop's end reports.
    size_t chunk = std::min(count, wide ? room / 2 : room);
    // A chunk of 0 would leave count unchanged and the loop would never end.
    if (chunk == 0) Damaged("string characters run past the record");
    const uint8_t* p = Take(wide ? chunk * 2 : chunk);
    if (wide) {
      units.resize(chunk);
      for (size_t i = 0; i < chunk; ++i) units[i] = char16_t(Load16(p + 2 * i));
      AppendUtf16(out, units.data(), chunk);
    } else {
      AppendLatin1(out, p, chunk);
    }
    count -= chunk;
    if (count > 0 && !AtBreak()) Damaged("string characters split inside a character");
  }
  return out;
}

std::string RecordCursor::UnicodeChars(size_t count) {
  bool wide = U8() & 1;
  return Chars(count, wide);
}

std::string RecordCursor::UnicodeString(bool shortCount) {
  size_t count = shortCount ? U8() : U16();
  uint8_t flags = U8();
  // Rich-text run count and phonetic size sit between the flags and the characters.
  size_t runs = (flags & 0x08) ? U16() : 0;
  size_t phonetic = (flags & 0x04) ? U32() : 0;
  std::string text = Chars(count, flags & 1);
  // The run data (4 bytes each) and the phonetic data follow the characters. Skipping both leaves
  // the cursor at the next string, so strings can be read back to back. Flags 0x09 with 2 runs
  // mean wide characters and 8 bytes to skip.
  Skip(runs * 4);
  Skip(phonetic);
  return text;
}

// The size field has 16 bits, so a piece must not exceed 65535 bytes; the cast would cut it
// silently.
void RecordWriter::Header(uint16_t type, size_t size) {
  ByteSink sink(out_);
  sink.U16(type);
  sink.U16(uint16_t(size));
}

// A body of 20000 bytes becomes pieces of 8224, 8224 and 3552; an empty one still gets a header
// with size 0. No character flag is put in at a cut. body must not point into out_, whose growth
// could move the bytes.
void RecordWriter::Write(uint16_t type, std::span<const uint8_t> body) {
  size_t first = std::min(body.size(), kMaxRecordBody);
  Header(type, first);
  out_.insert(out_.end(), body.begin(), body.begin() + first);
  for (size_t at = first; at < body.size(); at += kMaxRecordBody) {
    size_t part = std::min(body.size() - at, kMaxRecordBody);
    Header(rec::kContinue, part);
    out_.insert(out_.end(), body.begin() + at, body.begin() + at + part);
  }
}

void RecordWriter::WriteAsRead(uint16_t type, std::span<const uint8_t> body,
                               const std::vector<uint32_t>& breaks) {
  size_t from = 0;
  // There is one piece more than there are breaks: 100 bytes with breaks {40, 70} give 40, 30 and
  // 30. Breaks must ascend and stay within the body, or to - from wraps. Flag bytes after a break
  // are already part of body, so the cuts must fall exactly there.
  for (size_t i = 0; i <= breaks.size(); ++i) {
    size_t to = i < breaks.size() ? breaks[i] : body.size();
    Header(i == 0 ? type : rec::kContinue, to - from);
    out_.insert(out_.end(), body.begin() + from, body.begin() + to);
    from = to;
  }
}

// A type without a case comes out as its number, so error texts work for unlisted records too.
std::string RecordName(uint16_t type) {
  switch (type) {
    case rec::kFormula:
      return "FORMULA";
    case rec::kEof:
      return "EOF";
    case rec::kHeader:
      return "HEADER";
    case rec::kFooter:
      return "FOOTER";
    case rec::kExternSheet:
      return "EXTERNSHEET";
    case rec::kName:
      return "NAME";
    case rec::kVerticalPageBreaks:
      return "VERTICALPAGEBREAKS";
    case rec::kHorizontalPageBreaks:
      return "HORIZONTALPAGEBREAKS";
    case rec::kNote:
      return "NOTE";
    case rec::kFont:
      return "FONT";
    case rec::kContinue:
      return "CONTINUE";
    case rec::kPane:
      return "PANE";
    case rec::kCodePage:
      return "CODEPAGE";
    case rec::kObj:
      return "OBJ";
    case rec::kColInfo:
      return "COLINFO";
    case rec::kBoundSheet:
      return "BOUNDSHEET";
    case rec::kPalette:
      return "PALETTE";
    case rec::kSetup:
      return "SETUP";
    case rec::kMulRk:
      return "MULRK";
    case rec::kMulBlank:
      return "MULBLANK";
    case rec::kRString:
      return "RSTRING";
    case rec::kXf:
      return "XF";
    case rec::kMergedCells:
      return "MERGEDCELLS";
    case rec::kLabelSst:
      return "LABELSST";
    case rec::kSst:
      return "SST";
    case rec::kSupBook:
      return "SUPBOOK";
    case rec::kTxo:
      return "TXO";
    case rec::kDimensions:
      return "DIMENSIONS";
    case rec::kBlank:
      return "BLANK";
    case rec::kNumber:
      return "NUMBER";
    case rec::kLabel:
      return "LABEL";
    case rec::kBoolErr:
      return "BOOLERR";
    case rec::kString:
      return "STRING";
    case rec::kRow:
      return "ROW";
    case rec::kArray:
      return "ARRAY";
    case rec::kWindow2:
      return "WINDOW2";
    case rec::kRk:
      return "RK";
    case rec::kStyle:
      return "STYLE";
    case rec::kFormat:
      return "FORMAT";
    case rec::kShrFmla:
      return "SHRFMLA";
    case rec::kBof:
      return "BOF";
    default:
      return Hex(type);
  }
}

}  // namespace tally::sheet::xls
