// BIFF records: CONTINUE joining, strings crossing CONTINUE boundaries (the flag byte read
// again there), rich-text and phonetic runs skipped, and the string table written back so
// that the same rules read it.

#include <gtest/gtest.h>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/biff_records.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/shared_strings.h"
#include "spreadsheet/xls/xls_error.h"

namespace tally::sheet::xls {
namespace {

void Header(std::vector<uint8_t>& s, uint16_t type, size_t size) {
  ByteSink(s).U16(type);
  ByteSink(s).U16(uint16_t(size));
}

TEST(BiffRecords, SharedStringsAcrossContinueBoundaries) {
  // SST: 3 strings. The first is split inside its characters, narrow then wide after the
  // boundary; the second carries 2 rich-text runs and phonetic data that themselves cross
  // into the next CONTINUE; the third is plain.
  std::vector<uint8_t> s;
  std::vector<uint8_t> part1 = {3, 0, 0,    0,   3,  0, 0, 0,           // total, unique
                                5, 0, 0x00, 'a', 'b'};                  // "ab" then split
  std::vector<uint8_t> part2 = {0x01, 0x2D, 0x4E, 0x87, 0x65, 'x', 0};  // wide: 中 文 x
  // second string: 2 chars, flags rich+phonetic, 2 runs, 3 bytes phonetic
  std::vector<uint8_t> second = {2, 0, 0x0C, 2, 0, 3, 0, 0, 0, 'h', 'i', 1, 0, 1, 0, 2, 0};
  std::vector<uint8_t> part3 = {2, 0, 0xAA, 0xBB, 0xCC, 1, 0, 0x00, 'z'};
  Header(s, rec::kSst, part1.size());
  s.insert(s.end(), part1.begin(), part1.end());
  Header(s, rec::kContinue, part2.size() + second.size());
  s.insert(s.end(), part2.begin(), part2.end());
  s.insert(s.end(), second.begin(), second.end());
  Header(s, rec::kContinue, part3.size());
  s.insert(s.end(), part3.begin(), part3.end());

  RecordReader reader(s);
  Record r;
  ASSERT_TRUE(reader.Next(r));
  EXPECT_EQ(r.type, rec::kSst);
  EXPECT_EQ(r.breaks.size(), 2u);
  std::vector<std::string> strings = ReadSharedStrings(r);
  ASSERT_EQ(strings.size(), 3u);
  EXPECT_EQ(strings[0], "ab中文x");
  EXPECT_EQ(strings[1], "hi");
  EXPECT_EQ(strings[2], "z");
  EXPECT_FALSE(reader.Next(r));
}

TEST(BiffRecords, StringTableRoundTripsThroughManyContinues) {
  std::vector<std::string> strings;
  for (int i = 0; i < 3000; ++i) {
    strings.push_back(i % 3 == 0 ? "員工姓名" + std::to_string(i)
                                 : "employee " + std::to_string(i));
  }
  strings.push_back(std::string(20000, 'q'));  // longer than one record
  std::string wide;
  for (int i = 0; i < 9000; ++i) wide += "表";
  strings.push_back(wide);
  strings.push_back("");
  std::vector<uint8_t> stream;
  RecordWriter w(stream);
  WriteSharedStrings(w, strings, 12345);
  RecordReader reader(stream);
  Record r;
  ASSERT_TRUE(reader.Next(r));
  ASSERT_EQ(r.type, rec::kSst);
  EXPECT_GT(r.breaks.size(), 3u);
  EXPECT_EQ(ReadSharedStrings(r), strings);
  ASSERT_TRUE(reader.Next(r));
  EXPECT_EQ(r.type, rec::kExtSst);
  // EXTSST points at the strings' real positions: the first bucket at the first string.
  EXPECT_EQ(Load32(r.data.data() + 2), 4u + 8u);
}

TEST(BiffRecords, LongStringRecordContinuesWithItsFlag) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "字";
  std::vector<uint8_t> stream;
  RecordWriter w(stream);
  WriteStringRecord(w, rec::kString, text);
  RecordReader reader(stream);
  Record r;
  ASSERT_TRUE(reader.Next(r));
  EXPECT_EQ(r.breaks.size(), 1u);
  RecordCursor cur(r);
  EXPECT_EQ(cur.UnicodeString(), text);
  EXPECT_TRUE(cur.AtEnd());
}

TEST(BiffRecords, TruncatedRecordsAreErrorsWithTheirOffset) {
  std::vector<uint8_t> s;
  Header(s, rec::kBof, 16);
  s.resize(s.size() + 16, 0);
  Header(s, rec::kLabelSst, 40);  // claims more than there is
  s.resize(s.size() + 5, 0);
  RecordReader reader(s);
  Record r;
  ASSERT_TRUE(reader.Next(r));
  try {
    reader.Next(r);
    FAIL();
  } catch (const XlsError& e) {
    EXPECT_EQ(e.Status(), XlsStatus::DamagedRecord);
    EXPECT_EQ(e.Offset(), 20u);
    EXPECT_NE(e.Description().find("LABELSST"), std::string::npos) << e.Description();
  }
  // A string claiming more characters than its record holds.
  std::vector<uint8_t> t;
  Header(t, rec::kLabel, 9);
  std::vector<uint8_t> body = {0, 0, 0, 0, 0, 0, 50, 0, 0};
  t.insert(t.end(), body.begin(), body.end());
  RecordReader r2(t);
  ASSERT_TRUE(r2.Next(r));
  RecordCursor cur(r, 6);
  EXPECT_THROW(cur.UnicodeString(), XlsError);
}

}  // namespace
}  // namespace tally::sheet::xls
