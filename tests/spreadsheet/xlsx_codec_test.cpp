// The .xlsx codec through our own reader: round trips that can fail, clear errors for bad
// files, hostile XML, and saves that never leave a half-written file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "automation/error.h"
#include "spreadsheet/application.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/model.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"
#include "spreadsheet/xlsx/sheet_part.h"
#include "spreadsheet/xlsx/zip_archive.h"
#include "spreadsheet/xlsx/zip_writer.h"
#include "tests/common/shell_command.h"

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = TALLY_SHEET_FIXTURES;

class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TALLY_TEST_TMP");
    std::string pattern = (fs::path(base && *base ? base : "/tmp") / "sheet-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Cells that carry something: an empty cell without a style is not written back.
std::vector<Cell> Meaningful(const std::vector<Cell>& cells) {
  std::vector<Cell> out;
  for (const Cell& c : cells)
    if (c.kind != CellKind::Empty || c.style != 0) out.push_back(c);
  return out;
}

// What must survive a round trip, compared field by field.
void ExpectSameSheet(const SheetData& a, const SheetData& b) {
  ASSERT_EQ(a.name, b.name);
  ASSERT_EQ(a.rows.size(), b.rows.size()) << a.name;
  for (size_t i = 0; i < a.rows.size(); ++i) {
    const RowData &x = a.rows[i], &y = b.rows[i];
    EXPECT_EQ(x.index, y.index);
    EXPECT_EQ(x.height, y.height) << "row " << x.index;
    EXPECT_EQ(x.customHeight, y.customHeight) << "row " << x.index;
    std::vector<Cell> xs, ys;
    std::vector<Cell> xc = Meaningful(CellsOf(x, xs)), yc = Meaningful(CellsOf(y, ys));
    ASSERT_EQ(xc.size(), yc.size()) << "row " << x.index;
    for (size_t j = 0; j < xc.size(); ++j) {
      const Cell &c = xc[j], &d = yc[j];
      EXPECT_EQ(c.column, d.column);
      EXPECT_EQ(c.kind, d.kind) << "row " << x.index << " col " << c.column;
      EXPECT_EQ(c.style, d.style) << "row " << x.index << " col " << c.column;
      EXPECT_EQ(c.number, d.number);
      EXPECT_EQ(c.text, d.text);
      EXPECT_EQ(c.formula ? c.formula->text : "", d.formula ? d.formula->text : "");
    }
  }
  EXPECT_EQ(a.columns, b.columns);
  EXPECT_EQ(a.merged, b.merged);
  EXPECT_EQ(a.pageSetup, b.pageSetup);
  EXPECT_EQ(a.rowBreaks, b.rowBreaks);
  EXPECT_EQ(a.view.frozenRows, b.view.frozenRows);
  EXPECT_EQ(a.view.frozenColumns, b.view.frozenColumns);
  EXPECT_EQ(a.defaultRowHeight, b.defaultRowHeight);
  EXPECT_EQ(a.defaultColumnWidth, b.defaultColumnWidth);
}

TEST(XlsxCodec, RoundTripKeepsTheModelAndTheKeptParts) {
  TempFolder tmp;
  for (const char* name : {"template.xlsx", "template_lo.xlsx"}) {
    auto original = ReadXlsx(kFixtures / name);
    WriteXlsx(*original, SheetsOf(*original), tmp / name);
    auto again = ReadXlsx(tmp / name);
    ASSERT_EQ(original->sheets.size(), again->sheets.size());
    for (size_t i = 0; i < original->sheets.size(); ++i)
      ExpectSameSheet(*original->sheets[i], *again->sheets[i]);
    EXPECT_EQ(original->names, again->names);
    EXPECT_EQ(original->activeSheet, again->activeSheet);
    // Styles and theme go back byte for byte.
    auto parts = xlsx::ReadZip(kFixtures / name);
    auto copied = xlsx::ReadZip(tmp / name);
    for (const auto& e : parts) {
      if (e.name.find("styles.xml") == std::string::npos &&
          e.name.find("theme") == std::string::npos)
        continue;
      auto it = std::find_if(copied.begin(), copied.end(),
                             [&](const xlsx::ZipEntry& c) { return c.name == e.name; });
      ASSERT_NE(it, copied.end()) << e.name;
      EXPECT_EQ(it->data, e.data) << e.name;
    }
  }
}

TEST(XlsxCodec, BadFilesGiveClearErrors) {
  TempFolder tmp;
  std::ofstream(tmp / "empty.xlsx").close();
  struct Case {
    fs::path file;
    const char* words;
  } cases[] = {
      {kFixtures / "not_a_workbook.xlsx", "not a workbook"},
      {kFixtures / "truncated.xlsx", "zip"},
      {tmp / "empty.xlsx", "empty"},
      {tmp / "missing.xlsx", "could not be found"},
      {tmp.Path(), "folder"},
  };
  for (const Case& c : cases) {
    Application app;
    try {
      app.Open(c.file);
      ADD_FAILURE() << c.file;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 1004);
      EXPECT_NE(e.Description().find(c.file.string()), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find(c.words), std::string::npos) << e.Description();
    }
  }
}

// A package made here from parts given as text.
std::string Package(const std::string& sheetXml) {
  TempFolder tmp;
  {
    xlsx::ZipWriter zip(tmp / "p.xlsx");
    zip.Add("[Content_Types].xml",
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    zip.Add("xl/workbook.xml",
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.Add("xl/_rels/workbook.xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    zip.Add("xl/worksheets/sheet1.xml", sheetXml);
    zip.Close();
  }
  return ReadAll(tmp / "p.xlsx");
}

TEST(XlsxCodec, EntityBombStaysSmall) {
  std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lol3;</t></is></c></row>"
      "</sheetData></worksheet>";
  try {
    auto book = xlsx::ReadXlsxBuffer(Package(bomb), "bomb.xlsx");
    const Cell* cell = book->sheets[0]->FindCell(1, 1);
    EXPECT_LT(cell ? cell->text.size() : 0, 100u);
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 1004);
  }
}

TEST(XlsxCodec, DamagedSheetNamesPartAndCell) {
  struct Case {
    const char* xml;
    const char* words;
  } cases[] = {
      {"<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1", "damaged XML"},
      {"<worksheet><sheetData><row r=\"1\"><c r=\"B1\"><v>x1</v></c></row></sheetData></worksheet>",
       "cell B1"},
      {"<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row></sheetData>"
       "</worksheet>",
       "shared string 7"},
      {"<worksheet><sheetData><row r=\"3\"/><row r=\"2\"/></sheetData></worksheet>",
       "out of order"},
  };
  for (const Case& c : cases) {
    try {
      xlsx::ReadXlsxBuffer(Package(c.xml), "bad.xlsx");
      ADD_FAILURE() << c.xml;
    } catch (const Error& e) {
      EXPECT_NE(e.Description().find("xl/worksheets/sheet1.xml"), std::string::npos)
          << e.Description();
      EXPECT_NE(e.Description().find(c.words), std::string::npos) << e.Description();
    }
  }
}

TEST(XlsxCodec, SharedFormulasAreExpandedPerCell) {
  auto book = xlsx::ReadXlsxBuffer(
      Package("<worksheet><sheetData><row r=\"1\">"
              "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*$C$1</f><v>2</v></c></row>"
              "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
              "</sheetData></worksheet>"),
      "shared.xlsx");
  const Cell* cell = book->sheets[0]->FindCell(3, 2);
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->formula, nullptr);
  EXPECT_EQ(cell->formula->text, "A3*$C$1");
  EXPECT_EQ(cell->number, 4);
}

TEST(XlsxCodec, DatesWrittenIntoGeneralCellsShowAsDates) {
  TempFolder tmp;
  fs::copy_file(kFixtures / "template.xlsx", tmp / "t.xlsx");
  Application app;
  Workbook& book = app.Open(tmp / "t.xlsx");
  Worksheet& ws = book.ActiveSheet();
  ws.Cells(3, 1).SetValue(Date{38412.0});
  ws.Cells(3, 2).SetValue(Date{38412.5});
  ws.Cells(3, 3).SetValue(Date{0.375});
  const uint32_t timeStyle = ws.Data().StyleAt(6, 2);  // formatted hh:mm
  ws.Cells(6, 2).SetValue(Date{0.5});
  EXPECT_EQ(ws.Data().FindCell(6, 2)->style, timeStyle) << "a template's own format stays";
  EXPECT_NE(ws.Data().FindCell(3, 1)->style, 0u);
  EXPECT_NE(ws.Data().FindCell(3, 1)->style, ws.Data().FindCell(3, 2)->style);
  ws.Cells(4, 1).SetValue(Date{38413.0});
  EXPECT_EQ(ws.Data().FindCell(4, 1)->style, ws.Data().FindCell(3, 1)->style) << "reused";
  book.Save();
  auto again = ReadXlsx(tmp / "t.xlsx");
  EXPECT_EQ(again->sheets[0]->FindCell(3, 1)->number, 38412.0);
}

TEST(SheetWorkbook, AFailedSaveLeavesTheOldFile) {
  TempFolder tmp;
  fs::path target = tmp / "report.xls";
  std::ofstream(target) << "old content";
  Application app;
  auto data = std::make_unique<BookData>();
  data->format = FileFormat::Xls;
  auto sheet = std::make_unique<SheetData>();
  sheet->name = "S";
  sheet->CellAt(70000, 1).kind = CellKind::Number;  // past what .xls holds
  data->sheets.push_back(std::move(sheet));
  Workbook book(&app, target, std::move(data));
  try {
    book.Save();
    ADD_FAILURE() << "saved a sheet too big for the format";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 1004) << e.Description();
    EXPECT_EQ(e.Description().rfind(target.string() + ": ", 0), 0u)
        << "names the file being saved, not the temporary one: " << e.Description();
  }
  EXPECT_EQ(ReadAll(target), "old content");
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.Path())) ++files;
  EXPECT_EQ(files, 1) << "no temporary file stays behind";
}

TEST(SheetWorkbook, SaveReplacesTheFileAndKeepsItsFormat) {
  TempFolder tmp;
  fs::copy_file(kFixtures / "template.xlsx", tmp / "t.xlsx");
  Application app;
  Workbook& book = app.Open(tmp / "t.xlsx");
  book.ActiveSheet().Cells(3, 3).SetValue("written");
  book.Save();
  // Under an .xls name the workbook stays .xlsx content, as spreadsheets save it.
  book.SaveAs(tmp / "t.xls");
  EXPECT_EQ(ReadAll(tmp / "t.xls").substr(0, 2), "PK");
  EXPECT_THROW(book.SaveAs(tmp / "t.txt"), Error);
  for (const char* name : {"t.xlsx", "t.xls"}) {
    Application again;
    Workbook& read = again.Open(tmp / name);
    EXPECT_EQ(read.Format(), FileFormat::Xlsx) << name;
    EXPECT_EQ(read.ActiveSheet().Cells(3, 3).Value(), Variant("written")) << name;
  }
}

}  // namespace
}  // namespace tally::sheet

namespace tally::sheet {
namespace {

std::string Python(const std::string& script) {
  const testing::CommandResult result =
      testing::RunCommand("/usr/bin/python3 -c " + testing::ShellQuoted(script) + " 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
  return result.output;
}

// Cells in a run, after a gap and on the next row each carry their reference: Gnumeric drops
// a cell without one and ExcelJS fails on it. Other clients put every value where ours does.
TEST(XlsxCodec, EveryCellCarriesItsReferenceAndStaysInPlace) {
  TempFolder tmp;
  fs::copy_file(kFixtures / "template.xlsx", tmp / "refs.xlsx");
  {
    Application app;
    Worksheet& sheet = app.Open(tmp / "refs.xlsx").ActiveSheet();
    sheet.Cells(30, 1).SetValue("first");
    sheet.Cells(30, 2).SetValue(2.5);
    sheet.Cells(30, 3).SetValue("=SUM(B30:B30)");
    sheet.Cells(30, 5).SetValue("after a gap");
    sheet.Cells(31, 3).SetValue(7.0);
    sheet.Cells(31, 4).SetValue("next");
    app.ActiveWorkbook()->Save();
  }
  std::string xml;
  for (const auto& entry : xlsx::ReadZip(tmp / "refs.xlsx"))
    if (entry.name == "xl/worksheets/sheet1.xml") xml = entry.data;
  const size_t row30 = xml.find("<row r=\"30\"");
  ASSERT_NE(row30, std::string::npos);
  const std::string rows = xml.substr(row30, xml.find("</row>", xml.find("<row r=\"31\"")) - row30);
  for (const char* ref : {"A30", "B30", "C30", "E30", "C31", "D31"}) {
    EXPECT_NE(rows.find("<c r=\"" + std::string(ref) + '"'), rows.npos) << ref << ": " << rows;
  }

  EXPECT_EQ(Python("import openpyxl\n"
                   "ws = openpyxl.load_workbook('" +
                   (tmp / "refs.xlsx").string() +
                   "').active\n"
                   "print([ws[c].value for c in ('A30','B30','C30','D30','E30','C31','D31')])"),
            "['first', 2.5, '=SUM(B30:B30)', None, 'after a gap', 7, 'next']\n");
  const testing::CommandResult lo = testing::RunCommand(
      "cd " + testing::ShellQuoted(tmp.Path().string()) +
      " && timeout 300 soffice --headless -env:UserInstallation=file://" + tmp.Path().string() +
      "/profile --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' refs.xlsx >/dev/null 2>&1"
      " && sed -n '30,31p' refs.csv");
  ASSERT_EQ(lo.status, 0) << lo.output;
  EXPECT_NE(lo.output.find("first,2.5,2.5,,after a gap"), std::string::npos) << lo.output;
  EXPECT_NE(lo.output.find(",,7,next"), std::string::npos) << lo.output;
  const testing::CommandResult gnumeric = testing::RunCommand(
      "cd " + testing::ShellQuoted(tmp.Path().string()) +
      " && ssconvert refs.xlsx gnumeric.csv >/dev/null 2>&1 && sed -n '30,31p' gnumeric.csv");
  ASSERT_EQ(gnumeric.status, 0) << gnumeric.output;
  EXPECT_NE(gnumeric.output.find("first,2.5,2.5,,\"after a gap\""), std::string::npos)
      << gnumeric.output;
  EXPECT_NE(gnumeric.output.find(",,7,next"), std::string::npos) << gnumeric.output;
}

// Manual page breaks stop at the spreadsheet application's 1,026 per sheet, as in .xls: each
// add past it fails as that step, and the saved sheet holds the ones before.
TEST(XlsxCodec, PageBreaksPastTheApplicationsLimitFailAndTheBookSaves) {
  TempFolder tmp;
  fs::copy_file(kFixtures / "template.xlsx", tmp / "breaks.xlsx");
  {
    Application app;
    Worksheet& sheet = app.Open(tmp / "breaks.xlsx").ActiveSheet();
    int failed = 0;
    for (int32_t k = 1; k <= 1100; ++k) {
      try {
        sheet.AddHPageBreak(sheet.Range("A" + std::to_string(2 * k + 1)));
      } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 1004);
        ++failed;
      }
    }
    EXPECT_EQ(failed, 1100 - 1025) << "the template's own break counts";
    EXPECT_EQ(sheet.HPageBreaks().size(), 1026u);
    app.ActiveWorkbook()->Save();
  }
  EXPECT_EQ(Python("import openpyxl\n"
                   "ws = openpyxl.load_workbook('" +
                   (tmp / "breaks.xlsx").string() +
                   "').active\n"
                   "b = [x.id for x in ws.row_breaks.brk]\n"
                   "print(len(b), b[0], b[-1])"),
            "1026 2 2050\n");
}

// The zip holds each part once (a part added again replaces the earlier one), a part that
// deflate cannot shrink (noise, a tiny text) is stored, and another client's zip reader
// checks every CRC.
TEST(ZipWriter, PartsReplacedStoredOrDeflatedReadBackElsewhere) {
  TempFolder tmp;
  std::string noise(4096, '\0');
  uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  {
    xlsx::ZipWriter zip(tmp / "p.zip");
    zip.Add("a.xml", "first");
    zip.Add("noise.bin", noise);
    zip.Add("b.xml", std::string(100000, 'b'));
    zip.Add("a.xml", "second");
    zip.Close();
  }
  const auto entries = xlsx::ReadZip(tmp / "p.zip");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].name, "a.xml");
  EXPECT_EQ(entries[2].data, "second");
  EXPECT_EQ(entries[0].data, noise);
  EXPECT_EQ(Python("import zipfile\n"
                   "z = zipfile.ZipFile('" +
                   (tmp / "p.zip").string() +
                   "')\n"
                   "print(z.testzip(), [(i.filename, i.compress_type) for i in z.infolist()],"
                   " z.read('a.xml'))"),
            "None [('noise.bin', 0), ('b.xml', 8), ('a.xml', 0)] b'second'\n");
}

}  // namespace
}  // namespace tally::sheet
