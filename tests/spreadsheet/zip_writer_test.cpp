// The zip writer's streamed parts and chunked deflate: the same bytes whatever the number of
// workers, read back by other clients' zip readers, and every failure (a worker's, a write's,
// the caller's) ends the save with its error, the threads joined and no file left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/error.h"
#include "spreadsheet/xlsx/chunk_sink.h"
#include "spreadsheet/xlsx/zip_archive.h"
#include "spreadsheet/xlsx/zip_writer.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/shell_command.h"

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;
using testing::ShellQuoted;

// Rows of a sheet with varying numbers: repetitive like real XML, never one repeated block.
std::string SheetLike(size_t bytes) {
  std::string out;
  uint32_t x = 7;
  for (int row = 1; out.size() < bytes; ++row) {
    out += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>";
    out += std::to_string((x = x * 1103515245 + 12345) >> 8) + "</v></c></row>";
  }
  out.resize(bytes);
  return out;
}

std::string Noise(size_t bytes) {
  std::string out(bytes, '\0');
  uint32_t x = 12345;
  for (char& c : out) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  return out;
}

// Streams data in pieces of the given sizes, cycling through them.
void Stream(xlsx::ZipWriter& zip, const std::string& name, const std::string& data,
            const std::vector<size_t>& pieces) {
  zip.BeginPart(name);
  std::string buffer;
  for (size_t at = 0, i = 0; at < data.size(); ++i) {
    buffer.assign(data, at, pieces[i % pieces.size()]);
    at += buffer.size();
    zip.Take(buffer);
    EXPECT_TRUE(buffer.empty());
  }
  zip.EndPart();
}

struct Parts {
  std::string big = SheetLike(3 * xlsx::kChunkBytes + 12345);
  std::string odd = SheetLike(xlsx::kChunkBytes / 3);
  std::string addedBig = SheetLike(2 * xlsx::kChunkBytes + 1);
  std::string noise = Noise(xlsx::kChunkBytes + 99);
};

void WriteAll(const fs::path& path, const Parts& p, unsigned workers) {
  xlsx::ZipWriter zip(path, xlsx::ZipOptions{xlsx::kDeflateLevel, workers});
  zip.Add("[Content_Types].xml", "<Types/>");
  Stream(zip, "xl/worksheets/sheet1.xml", p.big, {xlsx::kChunkBytes, 1000, 1, 70000});
  Stream(zip, "xl/worksheets/empty.xml", "", {1});
  Stream(zip, "xl/worksheets/sheet2.xml", p.odd, {p.odd.size()});
  zip.Add("xl/big.xml", p.addedBig);
  zip.Add("xl/media/noise.bin", p.noise);
  zip.Close();
}

TEST(ZipStreams, SameBytesWithAnyWorkersReadBackByOtherClients) {
  testing::ScratchFolder tmp;
  const Parts p;
  for (unsigned workers : {1u, 2u, 5u}) WriteAll(tmp / ("w" + std::to_string(workers)), p, workers);
  const std::string one = testing::FileBytes(tmp / "w1");
  EXPECT_EQ(testing::FileBytes(tmp / "w2"), one);
  EXPECT_EQ(testing::FileBytes(tmp / "w5"), one);

  const auto entries = xlsx::ReadZip(tmp / "w2");
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[1].data, p.big);
  EXPECT_EQ(entries[2].data, "");
  EXPECT_EQ(entries[3].data, p.odd);
  EXPECT_EQ(entries[4].data, p.addedBig);
  EXPECT_EQ(entries[5].data, p.noise);
  // Deflate packs the sheet-like parts at least 3 to 1, as one stream would.
  EXPECT_LT(one.size(), p.noise.size() + (p.big.size() + p.odd.size() + p.addedBig.size()) / 3);

  const std::string file = ShellQuoted((tmp / "w2").string());
  auto unzip = RunCommand("unzip -tq " + file + " 2>&1");
  EXPECT_EQ(unzip.status, 0) << unzip.output;
  auto python = RunCommand(
      "/usr/bin/python3 -c " +
      ShellQuoted("import sys, zipfile, hashlib\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "print(z.testzip())\n"
                  "for i in z.infolist():\n"
                  "    print(i.filename, i.compress_type, i.flag_bits & 8, i.file_size,\n"
                  "          hashlib.sha1(z.read(i)).hexdigest()[:8])\n") +
      " " + file);
  ASSERT_EQ(python.status, 0) << python.output;
  const std::string expect = "None\n";
  EXPECT_EQ(python.output.substr(0, expect.size()), expect) << python.output;
  // Streamed parts say their sizes after the data; parts at hand before it, stored when
  // deflate cannot shrink them.
  for (const char* line : {"xl/worksheets/sheet1.xml 8 8 ", "xl/worksheets/empty.xml 8 8 0 ",
                           "xl/worksheets/sheet2.xml 8 8 ", "xl/big.xml 8 0 ",
                           "xl/media/noise.bin 0 0 ", "[Content_Types].xml 0 0 8 "})
    EXPECT_NE(python.output.find(line), std::string::npos) << line << "\n" << python.output;
}

// A failure in any part of a save ends it with its error; the target never shows a partial
// file, and no temporary stays.
TEST(ZipStreams, FailuresEndTheSaveCleanly) {
  testing::ScratchFolder tmp;
  const std::string big = SheetLike(6 * xlsx::kChunkBytes);
  auto emptyFolder = [&] { return fs::is_empty(tmp.Path()); };
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string message;  // part of the error's description
  };
  const std::vector<Case> cases = {
      {"a worker's deflate fails",
       [&] {
         xlsx::ZipWriter zip(tmp / "out.xlsx", xlsx::ZipOptions{42, 2});
         Stream(zip, "s.xml", big, {xlsx::kChunkBytes});
         zip.Close();
       },
       "deflate failed"},
      {"deflate fails on the caller's thread",
       [&] {
         xlsx::ZipWriter zip(tmp / "out.xlsx", xlsx::ZipOptions{42, 2});
         zip.Add("a.xml", "small");
       },
       "deflate failed"},
      {"the folder is not there",
       [&] {
         xlsx::ZipWriter zip(tmp / "missing" / "out.xlsx", xlsx::ZipOptions{1, 2});
         Stream(zip, "s.xml", Noise(3 << 20), {xlsx::kChunkBytes});
         zip.Close();
       },
       "missing"},
      {"a part added while another streams",
       [&] {
         xlsx::ZipWriter zip(tmp / "out.xlsx");
         zip.BeginPart("s.xml");
         zip.Add("a.xml", "x");
       },
       "while the part s.xml streams"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errc::kApplicationDefined);
      EXPECT_NE(e.Description().find(c.message), std::string::npos) << e.Description();
    }
    EXPECT_TRUE(emptyFolder());
  }
  // The caller's own failure half-way through a streamed part.
  EXPECT_THROW(
      {
        xlsx::ZipWriter zip(tmp / "out.xlsx", xlsx::ZipOptions{xlsx::kDeflateLevel, 3});
        zip.BeginPart("s.xml");
        std::string chunk = big;
        zip.Take(chunk);
        throw std::runtime_error("producer failed");
      },
      std::runtime_error);
  EXPECT_TRUE(emptyFolder());
}

}  // namespace
}  // namespace tally::sheet
