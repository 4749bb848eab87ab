// The worksheet part read as a stream: whatever the size of the pieces it arrives in (a tag,
// an entity or a character cut anywhere), the cells and the rest of the part come out the
// same, and damaged parts are refused the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/model.h"
#include "spreadsheet/xlsx/sheet_part.h"
#include "spreadsheet/xlsx/xlsx_extras.h"
#include "spreadsheet/xlsx/zip_archive.h"
#include "spreadsheet/xlsx/zip_writer.h"
#include "tests/common/scratch_folder.h"

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;

const xlsx::SharedStringTable& Strings() {
  static const xlsx::SharedStringTable table = [] {
    xlsx::SharedStringTable t;
    t.Add("zero", 0);
    t.Add("one", 1);
    return t;
  }();
  return table;
}

// Everything the reader takes from a part, as one text to compare.
std::string Describe(const SheetData& sheet, const xlsx::SheetExtras& extras) {
  std::ostringstream out;
  out.precision(17);
  for (const RowData& r : sheet.rows) {
    out << "row " << r.index << " ht=" << r.height << " ch=" << r.customHeight
        << " hidden=" << r.hidden << " s=" << r.hasStyle << "/" << r.style
        << " ol=" << int(r.outlineLevel) << " col=" << r.collapsed << "\n";
    for (const Cell& c : r.cells) {
      out << "  " << c.column << " k=" << int(c.kind) << " res=" << int(c.result)
          << " s=" << c.style << " rich=" << RichOf(c) << " n=" << c.number << " t=[" << c.text
          << "]";
      if (c.formula) out << " f=[" << c.formula->text << "|" << c.formula->arrayRef << "]";
      out << "\n";
    }
  }
  out << "merged";
  for (const Area& a : sheet.merged)
    out << " " << a.firstRow << "," << a.firstColumn << ":" << a.lastRow << "," << a.lastColumn;
  out << "\ncols";
  for (const ColumnRange& c : sheet.columns)
    out << " " << c.first << "-" << c.last << "/" << c.width;
  out << "\nroot[" << extras.rootAttributes << "] pr[" << extras.sheetPr << "] hf["
      << extras.headerFooter << "] header[" << sheet.pageSetup.header << "]\n";
  for (const auto& [order, xml] : extras.kept) out << "kept " << order << " " << xml << "\n";
  return out.str();
}

std::string Parse(const std::string& xml, size_t chunk) {
  SheetData sheet;
  xlsx::SheetExtras extras;
  xlsx::ParseSheetPart(xml, "part", {&Strings()}, sheet, extras, chunk);
  return Describe(sheet, extras);
}

// What a streaming parser can get wrong: entities, character references and CDATA cut by a
// chunk border, prefixes, kept whitespace, shared formulas, inline strings with runs and
// phonetic hints, rows and cells without r, elements on both sides of the cells.
const char kPart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<x:sheetPr><x:tabColor rgb=\"FF00FF00\"/></x:sheetPr>"
    "<x:cols><x:col min=\"1\" max=\"2\" width=\"12.5\" customWidth=\"1\"/></x:cols>"
    "<x:sheetData>"
    "<x:row r=\"2\" ht=\"21.75\" customHeight=\"1\" s=\"3\" customFormat=\"1\">"
    "<x:c r=\"A2\" t=\"s\"><x:v>1</x:v></x:c>"
    "<x:c r=\"B2\" t=\"inlineStr\"><x:is><x:t xml:space=\"preserve\"> a&amp;b &#x4E2D;&#25991;"
    " </x:t></x:is></x:c>"
    "<x:c t=\"inlineStr\" s=\"7\"><x:is><x:r><x:rPr><x:b/></x:rPr><x:t>bold</x:t></x:r>"
    "<x:r><x:t>&lt;plain&gt;</x:t></x:r><x:rPh sb=\"0\" eb=\"1\"><x:t>hint</x:t></x:rPh>"
    "</x:is></x:c>"
    "<x:c r=\"E2\"><x:v><![CDATA[1.5e3]]></x:v></x:c>"
    "<x:c r=\"F2\" t=\"str\"><x:f>\"x\"&amp;A2</x:f><x:v>x_x000D_y</x:v></x:c>"
    "<x:c r=\"G2\" t=\"b\"><x:v>1</x:v></x:c><x:c r=\"H2\" t=\"e\"><x:v>#N/A</x:v></x:c>"
    "<x:c r=\"I2\" t=\"d\"><x:v>2024-02-29T12:00:00</x:v></x:c><x:c r=\"J2\" s=\"4\"/>"
    "</x:row>"
    "<x:row><x:c r=\"A3\"><x:f t=\"shared\" ref=\"A3:A5\" si=\"0\">B3*2</x:f><x:v>4</x:v></x:c>"
    "<x:c r=\"C3\"><x:f t=\"array\" ref=\"C3:C4\">SUM(A1:A2)</x:f><x:v>2</x:v></x:c></x:row>"
    "<x:row r=\"4\" hidden=\"1\"/><x:row r=\"5\"><x:c r=\"A5\"><x:f t=\"shared\" si=\"0\"/>"
    "<x:v>8</x:v></x:c><x:c r=\"XFD5\" t=\"s\"><x:v>1</x:v></x:c></x:row><x:row r=\"6\"/>"
    "</x:sheetData><x:mystery/>"
    "<x:mergeCells count=\"1\"><x:mergeCell ref=\"A2:B2\"/></x:mergeCells>"
    "<x:conditionalFormatting sqref=\"A2:A5\"><x:cfRule type=\"cellIs\" priority=\"1\" "
    "operator=\"greaterThan\"><x:formula>\"&amp;\"</x:formula></x:cfRule></x:conditionalFormatting>"
    "<x:headerFooter><x:oddHeader>&amp;C&#x9801;</x:oddHeader></x:headerFooter>"
    "</x:worksheet>";

TEST(SheetStream, EveryChunkSizeReadsThePartAlike) {
  const std::string xml = kPart;
  const std::string whole = Parse(xml, xml.size());
  for (size_t chunk = 1; chunk <= 80; ++chunk) ASSERT_EQ(Parse(xml, chunk), whole) << chunk;
  for (size_t chunk : {97, 128, 255, 511, 1000}) ASSERT_EQ(Parse(xml, chunk), whole) << chunk;
}

TEST(SheetStream, AUtf16PartReadsAsItsUtf8Twin) {
  // "<?xml ... encoding="UTF-8"?>" would contradict the bytes: the twin has no declaration.
  const std::string utf8 = std::string(kPart).substr(std::string(kPart).find("?>") + 2);
  const std::string whole = Parse(utf8, utf8.size());
  for (bool bigEndian : {false, true}) {
    std::string utf16 = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // kPart is ASCII but for two CJK characters written as references.
    for (char c : utf8) {
      ASSERT_GE(static_cast<unsigned char>(c), 0x09);
      ASSERT_LT(static_cast<unsigned char>(c), 0x80);
      if (bigEndian) utf16 += '\0';
      utf16 += c;
      if (!bigEndian) utf16 += '\0';
    }
    for (size_t chunk : {1, 3, 64, 100000}) ASSERT_EQ(Parse(utf16, chunk), whole) << chunk;
  }
}

TEST(SheetStream, CellsAndTheRestAreReadAsWritten) {
  SheetData sheet;
  xlsx::SheetExtras extras;
  xlsx::ParseSheetPart(std::string(kPart), "part", {&Strings()}, sheet, extras, 3);
  ASSERT_EQ(sheet.rows.size(), 4u);  // the bare row 6 carries nothing
  const RowData& r2 = sheet.rows[0];
  EXPECT_EQ(r2.index, 2);
  EXPECT_EQ(r2.height, 21.75);
  EXPECT_TRUE(r2.hasStyle);
  EXPECT_EQ(r2.style, 3u);
  struct Expect {
    int32_t row, column;
    CellKind kind;
    std::string text;
    double number;  // a Text cell's: its runs
  } cases[] = {
      {2, 1, CellKind::Text, "one", 1},
      {2, 2, CellKind::Text, " a&b \xE4\xB8\xAD\xE6\x96\x87 ", 0},
      {2, 3, CellKind::Text, "bold<plain>", 0},
      {2, 5, CellKind::Number, "", 1500},
      {2, 6, CellKind::Formula, "x\ry", 0},
      {2, 7, CellKind::Bool, "", 1},
      {2, 8, CellKind::Error, "#N/A", 0},
      {2, 9, CellKind::Number, "", 45351.5},
      {2, 10, CellKind::Empty, "", 0},
      {3, 1, CellKind::Formula, "", 4},
      {5, 1, CellKind::Formula, "", 8},
      {5, 16384, CellKind::Text, "one", 1},
  };
  for (const Expect& e : cases) {
    const Cell* c = sheet.FindCell(e.row, e.column);
    if (e.kind == CellKind::Empty) {  // a blank: held in its row's runs, not as a cell
      EXPECT_EQ(c, nullptr) << e.row << "," << e.column;
      const auto& blanks = sheet.FindRow(e.row)->blanks;
      EXPECT_TRUE(
          std::any_of(blanks.begin(), blanks.end(),
                      [&](const BlankRun& b) { return b.first <= e.column && e.column <= b.last; }))
          << e.row << "," << e.column;
      continue;
    }
    ASSERT_NE(c, nullptr) << e.row << "," << e.column;
    EXPECT_EQ(c->kind, e.kind) << e.row << "," << e.column;
    EXPECT_EQ(std::string(c->text), e.text) << e.row << "," << e.column;
    EXPECT_EQ(c->kind == CellKind::Text ? RichOf(*c) : c->number, e.number)
        << e.row << "," << e.column;
  }
  EXPECT_EQ(sheet.FindCell(2, 3)->style, 7u);
  EXPECT_EQ(sheet.FindCell(2, 6)->formula->text, "\"x\"&A2");
  EXPECT_EQ(sheet.FindCell(3, 3)->formula->arrayRef, "C3:C4");
  EXPECT_EQ(sheet.FindCell(5, 1)->formula->text, "B5*2");
  EXPECT_TRUE(sheet.FindRow(4)->hidden);
  ASSERT_EQ(sheet.merged.size(), 1u);
  ASSERT_EQ(sheet.columns.size(), 1u);
  EXPECT_EQ(sheet.columns[0].width, 12.5);
  EXPECT_EQ(sheet.tabColor, "FF00FF00");
  EXPECT_EQ(sheet.pageSetup.header, "&C\xE9\xA0\x81");
  ASSERT_EQ(extras.kept.size(), 2u);
  // An unknown element keeps the position of the element before it.
  EXPECT_EQ(extras.kept[0].first, xlsx::WorksheetElementOrder("sheetData"));
  EXPECT_NE(extras.kept[1].second.find("<x:formula>\"&amp;\"</x:formula>"), std::string::npos)
      << extras.kept[1].second;
}

TEST(SheetStream, AHugeInlineStringAndManyRowsCrossEveryBorder) {
  std::string text;
  int last = 0;
  for (; text.size() < (3u << 20); ++last) text += "&#x4E2D;&amp;x" + std::to_string(last);
  --last;
  std::string xml =
      "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
  for (int r = 2; r <= 5000; ++r)
    xml += "<row><c s=\"1\"/><c><v>" + std::to_string(r) + "</v></c></row>";
  xml += "</sheetData><mergeCells><mergeCell ref=\"A1:B2\"/></mergeCells></worksheet>";
  SheetData sheet;
  xlsx::SheetExtras extras;
  xlsx::ParseSheetPart(xml, "part", {&Strings()}, sheet, extras);
  ASSERT_EQ(sheet.rows.size(), 5000u);
  const std::string read(sheet.FindCell(1, 1)->text);
  EXPECT_EQ(read.substr(0, 12), "\xE4\xB8\xAD&x0\xE4\xB8\xAD&x1");
  EXPECT_GT(read.size(), 1u << 20);
  const std::string end = "\xE4\xB8\xAD&x" + std::to_string(last);
  ASSERT_GT(read.size(), end.size());
  EXPECT_EQ(read.substr(read.size() - end.size()), end);
  EXPECT_EQ(sheet.FindCell(5000, 2)->number, 5000);
  EXPECT_EQ(sheet.StyleAt(5000, 1), 1u);
  EXPECT_EQ(sheet.merged.size(), 1u);
}

TEST(SheetStream, DamagedPartsAreRefusedAtTheSameByteWhateverTheChunks) {
  struct Case {
    const char* xml;
    const char* words;
  } cases[] = {
      {"<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</c></row></sheetData></worksheet>",
       "damaged XML at byte 49: mismatched tag"},
      {"<worksheet><sheetData><row><c><v>&nope;</v></c></row></sheetData></worksheet>",
       "damaged XML at byte 33: undefined entity"},
      {"<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1", "damaged XML"},
      {"<worksheet><sheetData><row r=\"2\"/><row r=\"2\"/></sheetData></worksheet>",
       "row 2 is out of order"},
      {"<worksheet><sheetData><row r=\"1\"><c r=\"B2\"/></row></sheetData></worksheet>",
       "row 1: bad cell reference \"B2\""},
      {"<worksheet><sheetData><row r=\"1\"><c r=\"C1\"/><c r=\"B1\"/></row></sheetData>"
       "</worksheet>",
       "row 1: cells out of order at B1"},
      // Past the last column, by its reference or as the cell after it.
      {"<worksheet><sheetData><row r=\"9\"><c r=\"XFE9\"/></row></sheetData></worksheet>",
       "row 9: bad cell reference \"XFE9\""},
      {"<worksheet><sheetData><row r=\"9\"><c r=\"XFD9\"/><c><v>1</v></c></row></sheetData>"
       "</worksheet>",
       "row 9: a cell past the last column XFD"},
      {"<worksheet><sheetData><row r=\"1\"><c r=\"B1\"><v>x1</v></c></row></sheetData>"
       "</worksheet>",
       "part: cell B1: \"x1\" is not a number"},
      {"<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row></sheetData>"
       "</worksheet>",
       "cell A1: shared string 2 does not exist"},
      {"<!DOCTYPE w [<!ENTITY a \"b\">]><worksheet/>", "declares a DTD"},
      {"<workbook><sheetData/></workbook>", "not a worksheet part"},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {1, 5, 64, 4096}) {
      try {
        Parse(c.xml, chunk);
        ADD_FAILURE() << c.xml;
      } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 1004);
        EXPECT_NE(e.Description().find(c.words), std::string::npos)
            << chunk << ": " << e.Description();
      }
    }
  }
}

TEST(SheetStream, EmptyAndRepeatedSheetDataKeepTheirPlace) {
  // <sheetData/> empty; a second <sheetData> (no writer makes one) is read like the first.
  const std::string xml =
      "<worksheet><sheetData/><sheetData><row r=\"3\"><c><v>3</v></c></row></sheetData>"
      "<mystery a=\"1\"/><mergeCells><mergeCell ref=\"A1:A2\"/></mergeCells></worksheet>";
  for (size_t chunk : {1, 2, 7, 1000}) {
    SheetData sheet;
    xlsx::SheetExtras extras;
    xlsx::ParseSheetPart(xml, "part", {&Strings()}, sheet, extras, chunk);
    ASSERT_EQ(sheet.rows.size(), 1u);
    EXPECT_EQ(sheet.FindCell(3, 1)->number, 3);
    ASSERT_EQ(extras.kept.size(), 1u);
    // An unknown element keeps the position of the element before it.
    EXPECT_EQ(extras.kept[0].first, xlsx::WorksheetElementOrder("sheetData"));
    EXPECT_EQ(sheet.merged.size(), 1u);
  }
}

TEST(SheetStream, NumericAttributesAreReadLeniently) {
  struct Case {
    const char* value;
    uint32_t style;
  } cases[] = {{"12", 12},   {" 12 ", 12}, {"+5", 5},
               {"0x1F", 31}, {"-1", 0},    {"abc", 0},
               {"", 0},      {"7up", 7},   {"99999999999", UINT32_MAX}};
  std::string xml = "<worksheet><sheetData><row r=\"1\" outlineLevel=\"9\">";
  for (const Case& c : cases) xml += std::string("<c s=\"") + c.value + "\"/>";
  xml += "</row></sheetData></worksheet>";
  SheetData sheet;
  xlsx::SheetExtras extras;
  xlsx::ParseSheetPart(xml, "part", {&Strings()}, sheet, extras);
  ASSERT_EQ(sheet.rows.size(), 1u);
  EXPECT_EQ(sheet.rows[0].outlineLevel, 7);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(sheet.StyleAt(1, int32_t(i) + 1), cases[i].style) << cases[i].value;
}

TEST(SharedStringsStream, EveryChunkSizeReadsTheTableAlike) {
  const std::string xml =
      "<?xml version=\"1.0\"?><x:sst xmlns:x=\"http://schemas.openxmlformats.org/"
      "spreadsheetml/2006/main\" count=\"9\"><x:si><x:t>plain &amp; &#x4E2D;</x:t></x:si>"
      "<x:si><x:r><x:rPr><x:b/></x:rPr><x:t>bold</x:t></x:r><x:r><x:t xml:space=\"preserve\">"
      " tail</x:t></x:r><x:rPh><x:t>hint</x:t></x:rPh></x:si><x:si><x:t><![CDATA[<c>]]>"
      "_x000D_</x:t></x:si><x:si/></x:sst>";
  auto read = [&](size_t chunk) {
    std::vector<std::string> rich;
    xlsx::SharedStringsReader reader("sst", rich);
    for (size_t at = 0; at < xml.size(); at += chunk) reader.Feed(xml.substr(at, chunk));
    xlsx::SharedStringTable table = reader.Finish();
    std::string out;
    for (size_t i = 0; i < table.Size(); ++i)
      out += std::string(table.Text(i)) + "|" + std::to_string(table.Rich(i)) + "\n";
    for (const std::string& r : rich) out += r + "\n";
    return out;
  };
  const std::string whole = read(xml.size());
  EXPECT_EQ(whole,
            "plain & \xE4\xB8\xAD|0\nbold tail|1\n<c>\r|0\n|0\n"
            "<x:si><x:r><x:rPr><x:b/></x:rPr><x:t>bold</x:t></x:r><x:r><x:t xml:space=\"preserve\">"
            " tail</x:t></x:r><x:rPh><x:t>hint</x:t></x:rPh></x:si>\n");
  for (size_t chunk = 1; chunk <= 64; ++chunk) ASSERT_EQ(read(chunk), whole) << chunk;
}

// A zip in folder holding xml as its one worksheet.
fs::path ZipOfPart(const fs::path& folder, const std::string& xml) {
  const fs::path path = folder / "p.zip";
  xlsx::ZipWriter zip(path);
  zip.Add("xl/worksheets/sheet1.xml", xml);
  zip.Close();
  return path;
}

// Through the zip: the part inflated piece by piece gives what the whole part gives.
TEST(SheetStream, APackedPartIsInflatedPieceByPiece) {
  std::string xml = "<worksheet><sheetData>";
  for (int r = 1; r <= 20000; ++r)
    xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
           "\" t=\"inlineStr\"><is><t>&#x4E2D;" + std::to_string(r) + "</t></is></c></row>";
  xml +=
      "</sheetData><pageMargins left=\"0.5\" right=\"0.5\" top=\"1\" bottom=\"1\" "
      "header=\"0.3\" footer=\"0.3\"/></worksheet>";
  ASSERT_GT(xml.size(), 4 * xlsx::kInflateChunkBytes);
  testing::ScratchFolder folder;
  const fs::path zipPath = ZipOfPart(folder, xml);
  std::vector<xlsx::ZipEntry> entries = xlsx::OpenZip(zipPath);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].packed);
  SheetData sheet;
  xlsx::SheetExtras extras;
  xlsx::ParseSheetPart(entries[0], "part", {&Strings()}, sheet, extras);
  EXPECT_FALSE(entries[0].packed);
  EXPECT_TRUE(entries[0].data.empty());
  EXPECT_EQ(Describe(sheet, extras), Parse(xml, xml.size()));
  EXPECT_EQ(sheet.rows.size(), 20000u);
  EXPECT_EQ(sheet.pageSetup.margins.left, 0.5);
}

// Declared sizes can lie: the bytes counted while the part streams are what the cap holds to.
TEST(SheetStream, APartThatInflatesPastWhatItDeclaresIsRefusedWhileStreaming) {
  std::string xml = "<worksheet><sheetData>";
  while (xml.size() < (24u << 20)) xml += "<pad/>";  // ignored inside sheetData
  xml += "</sheetData></worksheet>";
  testing::ScratchFolder folder;
  const fs::path zipPath = ZipOfPart(folder, xml);
  std::string bytes;
  {
    std::ifstream in(zipPath, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The uncompressed size in the local header and in the directory: 1,000 bytes.
  auto patch = [&](size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((1000 >> (8 * i)) & 0xFF);
  };
  ASSERT_EQ(bytes.substr(0, 4), "PK\x03\x04");
  patch(22);
  const size_t directory = bytes.rfind("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  patch(directory + 24);
  std::vector<xlsx::ZipEntry> entries = xlsx::OpenZipBuffer(bytes, "lying.xlsx");
  ASSERT_EQ(entries.size(), 1u);
  SheetData sheet;
  xlsx::SheetExtras extras;
  try {
    xlsx::ParseSheetPart(entries[0], "part", {&Strings()}, sheet, extras);
    FAIL() << "read";
  } catch (const OpenError& e) {
    EXPECT_EQ(e.Status(), OpenStatus::TooLarge);
    EXPECT_NE(e.Description().find("lying.xlsx: entry xl/worksheets/sheet1.xml inflates past the "
                                   "16 MiB allowed for it"),
              std::string::npos)
        << e.Description();
  }
}

}  // namespace
}  // namespace tally::sheet
