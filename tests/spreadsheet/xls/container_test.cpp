// The compound-file container: what we write reads back (sector sizes 512 and 4096, mini
// stream, DIFAT), and damaged structures end in a clear error instead of a crash or a hang.

#include <gtest/gtest.h>

#include <numeric>

#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/compound_file.h"
#include "spreadsheet/xls/xls_error.h"

namespace tally::sheet::xls {
namespace {

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = uint8_t(seed + i * 7 + (i >> 9));
  return v;
}

TEST(CompoundFile, WrittenStreamsReadBackAtEverySize) {
  // Mini stream (< 4096), exactly the cutoff, several sectors, and one needing DIFAT sectors
  // (more than 109 FAT sectors: over 7 MB with 512-byte sectors).
  std::vector<CompoundItem> streams = {
      CompoundItem::Stream("Workbook", Pattern(7'500'000, 1)),
      CompoundItem::Stream("\x05SummaryInformation", Pattern(300, 2)),
      CompoundItem::Stream("\x05DocumentSummaryInformation", Pattern(4096, 3)),
      CompoundItem::Stream("Small", Pattern(64, 4)),
      CompoundItem::Stream("Empty", {}),
  };
  std::vector<uint8_t> file = BuildCompoundFile(streams);
  CompoundFile cf = CompoundFile::Parse(file);
  EXPECT_EQ(cf.SectorSize(), 512u);
  ASSERT_EQ(cf.RootStreams().size(), streams.size());
  for (const CompoundItem& s : streams) {
    const CompoundEntry* e = cf.Find(s.name);
    ASSERT_NE(e, nullptr) << s.name;
    EXPECT_EQ(cf.Read(*e), s.data) << s.name;
  }
  EXPECT_NE(cf.Find("WORKBOOK"), nullptr) << "names compare without regard to case";
  EXPECT_EQ(cf.Find("Book"), nullptr);
}

TEST(CompoundFile, StoragesAndTheirStreamsAreKeptAsATree) {
  CompoundItem pivot;
  pivot.name = "_SX_DB_CUR";
  pivot.storage = true;
  pivot.clsid[0] = 0x42;
  pivot.children = {CompoundItem::Stream("0001", Pattern(5000, 5)),
                    CompoundItem::Stream("0002", Pattern(10, 6))};
  CompoundItem inner;
  inner.name = "Inner";
  inner.storage = true;
  inner.children = {CompoundItem::Stream("Deep", Pattern(100, 7))};
  pivot.children.push_back(inner);
  std::vector<CompoundItem> items = {CompoundItem::Stream("Workbook", Pattern(5000, 1)), pivot};
  std::vector<uint8_t> file = BuildCompoundFile(items);
  CompoundFile cf = CompoundFile::Parse(file);
  ASSERT_EQ(cf.Root().size(), 2u);
  const CompoundEntry* storage = nullptr;
  for (const CompoundEntry& e : cf.Root()) {
    if (e.type == 1) storage = &e;
  }
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->name, "_SX_DB_CUR");
  EXPECT_EQ(storage->clsid[0], 0x42);
  ASSERT_EQ(storage->children.size(), 3u);
  for (const CompoundEntry& c : storage->children) {
    if (c.name == "0001") {
      EXPECT_EQ(cf.Read(c), Pattern(5000, 5));
    }
    if (c.name == "0002") {
      EXPECT_EQ(cf.Read(c), Pattern(10, 6));
    }
    if (c.name == "Inner") {
      ASSERT_EQ(c.children.size(), 1u);
      EXPECT_EQ(cf.Read(c.children[0]), Pattern(100, 7));
    }
  }
  EXPECT_EQ(cf.RootStreams().size(), 1u);
}

// A version-4 file by hand: header sector, FAT, directory, one stream of two sectors.
std::vector<uint8_t> Version4File(uint32_t streamStart, uint32_t nextOfFirst) {
  const size_t ss = 4096;
  std::vector<uint8_t> f(ss * 5, 0);
  static const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(sig, sig + 8, f.begin());
  Store16(&f[0x18], 0x3E);
  Store16(&f[0x1A], 4);
  Store16(&f[0x1C], 0xFFFE);
  Store16(&f[0x1E], 12);
  Store16(&f[0x20], 6);
  Store32(&f[0x2C], 1);  // one FAT sector
  Store32(&f[0x30], 1);  // directory at sector 1
  Store32(&f[0x38], 4096);
  Store32(&f[0x3C], 0xFFFFFFFE);  // no mini FAT
  Store32(&f[0x44], 0xFFFFFFFE);
  Store32(&f[0x4C], 0);  // FAT at sector 0
  for (int i = 1; i < 109; ++i) Store32(&f[0x4C + 4 * i], 0xFFFFFFFF);
  uint8_t* fat = &f[ss * 1];
  for (size_t i = 0; i < ss / 4; ++i) Store32(fat + 4 * i, 0xFFFFFFFF);
  Store32(fat + 0, 0xFFFFFFFD);
  Store32(fat + 4, 0xFFFFFFFE);
  Store32(fat + 8, nextOfFirst);
  Store32(fat + 12, 0xFFFFFFFE);
  uint8_t* dir = &f[ss * 2];
  auto entry = [&](int i, const std::u16string& name, uint8_t type, uint32_t child, uint32_t start,
                   uint64_t size) {
    uint8_t* e = dir + 128 * i;
    for (size_t k = 0; k < name.size(); ++k) Store16(e + 2 * k, name[k]);
    Store16(e + 0x40, uint16_t((name.size() + 1) * 2));
    e[0x42] = type;
    Store32(e + 0x44, 0xFFFFFFFF);
    Store32(e + 0x48, 0xFFFFFFFF);
    Store32(e + 0x4C, child);
    Store32(e + 0x74, start);
    Store32(e + 0x78, uint32_t(size));
    Store32(e + 0x7C, uint32_t(size >> 32));
  };
  entry(0, u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
  entry(1, u"Workbook", 2, 0xFFFFFFFF, streamStart, 6000);
  for (size_t i = 0; i < 6000; ++i) f[ss * 3 + i] = uint8_t(i % 251);
  return f;
}

TEST(CompoundFile, ReadsVersion4With4096ByteSectors) {
  std::vector<uint8_t> f = Version4File(2, 3);
  CompoundFile cf = CompoundFile::Parse(f);
  EXPECT_EQ(cf.SectorSize(), 4096u);
  const CompoundEntry* e = cf.Find("workbook");
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> data = cf.Read(*e);
  ASSERT_EQ(data.size(), 6000u);
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(data[i], uint8_t(i % 251));
}

struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
  bool atRead;  // the damage shows when the stream is read, not when the container is parsed
  const char* message;
};

TEST(CompoundFile, DamagedStructuresAreRefusedWithTheReason) {
  const Damage cases[] = {
      {"chain loops", [](auto& f) { Store32(&f[4096 + 12], 2); }, true, "loops"},
      {"chain leaves the file", [](auto& f) { Store32(&f[4096 + 8], 900); }, true, "outside"},
      {"size larger than the file", [](auto& f) { Store32(&f[2 * 4096 + 128 + 0x7C], 1); }, true,
       "more than the file"},
      {"FAT sector outside the file", [](auto& f) { Store32(&f[0x4C], 77); }, false, "outside"},
      {"FAT count beyond the file", [](auto& f) { Store32(&f[0x2C], 1000); }, false, "FAT sectors"},
      {"directory loops", [](auto& f) { Store32(&f[2 * 4096 + 128 + 0x44], 1); }, false, "loops"},
      {"bad sector shift", [](auto& f) { Store16(&f[0x1E], 30); }, false, "sector shift"},
      {"truncated header", [](auto& f) { f.resize(300); }, false, "shorter"},
  };
  for (const Damage& d : cases) {
    std::vector<uint8_t> f = Version4File(2, 3);
    d.apply(f);
    try {
      CompoundFile cf = CompoundFile::Parse(f);
      ASSERT_TRUE(d.atRead) << d.what << ": parse accepted the damage";
      const CompoundEntry* e = cf.Find("Workbook");
      ASSERT_NE(e, nullptr) << d.what;
      cf.Read(*e);
      ADD_FAILURE() << d.what << ": no error";
    } catch (const XlsError& e) {
      EXPECT_EQ(e.Status(), XlsStatus::DamagedContainer) << d.what;
      EXPECT_NE(e.Description().find(d.message), std::string::npos)
          << d.what << ": " << e.Description();
      EXPECT_EQ(e.Number(), 1004);
    }
  }
}

TEST(CompoundFile, NotACompoundFile) {
  std::vector<uint8_t> text(600, 'x');
  try {
    CompoundFile::Parse(text);
    FAIL();
  } catch (const XlsError& e) {
    EXPECT_EQ(e.Status(), XlsStatus::NotCompoundFile);
  }
}

}  // namespace
}  // namespace tally::sheet::xls
