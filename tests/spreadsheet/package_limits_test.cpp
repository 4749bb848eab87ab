// What an .xlsx package can make the reader do: entry names stay inside the package, and what
// it inflates to stays in proportion to its size; large string tables are read exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "automation/error.h"
#include "spreadsheet/application.h"
#include "spreadsheet/model.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"
#include "spreadsheet/xlsx/zip_archive.h"
#include "spreadsheet/xlsx/zip_writer.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/shell_command.h"

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;
using Parts = std::vector<std::pair<std::string, std::string>>;

// Writes small .xlsx packages entry by entry, opens them through Application, and checks what is
// read, renamed, warned about or refused. WritePackage lays down the fixed parts of a one-sheet
// workbook, while the tests supply the rows, the string table and extra entries with awkward
// names. StringCell and Sst build the two halves that must agree, a cell's index and the table it
// points into. Where a saved book matters, Python reads it back, so that the project's own reader
// does not vouch for its own writer. These tests need /usr/bin/python3, and some need openpyxl as
// well.
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A one-sheet package with a shared-string table and whatever extra entries are given.
void WritePackage(const fs::path& path, const std::string& sheetData, const std::string& sst,
                  const Parts& extra = {}) {
  // The writer stores names as they are given, which lets the tests put climbing paths, drive
  // letters and even a NUL into a package.
  xlsx::ZipWriter zip(path);
  zip.Add("[Content_Types].xml",
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Default Extension=\"txt\" ContentType=\"text/plain\"/></Types>");
  // The id rId1 ties the sheet to its part through the relationships entry that follows. The two
  // have to match, or the sheet cannot be found.
  zip.Add("xl/workbook.xml", std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRels +
                                 "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                 "</sheets></workbook>");
  zip.Add("xl/_rels/workbook.xml.rels",
          std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\"><Relationship Id=\"rId1\" Type=\"") +
              kRels + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" " +
              "Type=\"" + kRels +
              "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
  zip.Add("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + kMain +
                                          "\"><sheetData>" + sheetData +
                                          "</sheetData></worksheet>");
  zip.Add("xl/sharedStrings.xml", sst);
  // The extra entries come last and in the given order, which is also the order in which their
  // warnings are expected.
  for (const auto& [name, data] : extra) zip.Add(name, data);
  // A zip file ends with its directory, so the package has to be closed before a test opens it.
  zip.Close();
}

// The type "s" makes the cell's value a position in the shared-string table, counted from 0, and
// not the text itself.
std::string StringCell(const std::string& ref, size_t index) {
  return "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>";
}

// The counts text goes into the start tag as it is, so it has to begin with a space, as in "
// count=\"5\"".
std::string Sst(const std::string& items, const std::string& counts = "") {
  return std::string("<sst xmlns=\"") + kMain + "\"" + counts + ">" + items + "</sst>";
}

TEST(PackageNames, StoredNamesBecomePartNamesInsideThePackage) {
  // Backslashes become slashes, and a drive letter, leading slashes, empty steps and "." are
  // dropped. A ".." removes the step before it, or nothing at the top: in xl/../../../b.xml the
  // first one removes xl and the other two have no effect, which leaves b.xml. A name with nothing
  // left becomes empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl\\media\\image1.png", "xl/media/image1.png"},
      {"../../x", "x"},
      {"/x", "x"},
      {"//etc/passwd", "etc/passwd"},
      {"C:\\Windows\\x.txt", "Windows/x.txt"},
      {"xl/./a//b.xml", "xl/a/b.xml"},
      {"xl/../../../b.xml", "b.xml"},
      {"xl/media/../theme/t.xml", "xl/theme/t.xml"},
      {"..", ""},
  };
  for (const auto& [stored, safe] : cases) EXPECT_EQ(xlsx::SafeEntryName(stored), safe) << stored;
}

TEST(PackageNames, HostileNamesAreRenamedWithAWarningAndSavedSafely) {
  testing::ScratchFolder folder;
  const fs::path input = folder / "hostile.xlsx";
  WritePackage(input, "<row r=\"1\">" + StringCell("A1", 0) + "</row>", Sst("<si><t>ok</t></si>"),
               {{"../../evil.txt", "climb"}, {"/abs.txt", "absolute"}, {"C:/win.txt", "drive"}});
  Application app;
  Workbook& book = app.Open(input);
  // One warning for each of the three renamed entries; the ordinary parts cause none.
  ASSERT_EQ(book.Data().warnings.size(), 3u);
  EXPECT_NE(book.Data().warnings[0].find("'../../evil.txt' is read as evil.txt"), std::string::npos)
      << book.Data().warnings[0];
  EXPECT_EQ(book.ActiveSheet().Cells(1, 1).Value().ToText(), "ok");
  const fs::path output = folder / "saved.xlsx";
  book.SaveAs(output);

  // Python's zipfile lists the names as stored in the saved package.
  const testing::CommandResult names = testing::RunCommand(
      "/usr/bin/python3 -c 'import sys, zipfile; print(\"\\n\".join(sorted(n for n in "
      "zipfile.ZipFile(sys.argv[1]).namelist() if n.endswith(\".txt\"))))' " +
      testing::ShellQuoted(output.string()));
  ASSERT_EQ(names.status, 0);
  // The extra entries belong to no sheet, yet they are carried into the saved package, under their
  // cleaned names and no longer under the stored ones.
  EXPECT_EQ(names.output, "abs.txt\nevil.txt\nwin.txt\n");
}

// libzip hands names out as C strings, with a NUL cut short or made a blank: the reader says
// so rather than read the entry under another name in silence. The same from a file and from
// memory.
TEST(PackageNames, ANulInAnEntryNameIsAWarning) {
  testing::ScratchFolder folder;
  const fs::path input = folder / "nul.xlsx";
  WritePackage(input, "<row r=\"1\">" + StringCell("A1", 0) + "</row>", Sst("<si><t>ok</t></si>"),
               {{std::string("xl/media/a\0b.txt", 16), "nul"}, {"xl/media/plain.txt", "plain"}});
  Application app;
  Workbook& book = app.Open(input);
  ASSERT_EQ(book.Data().warnings.size(), 1u);
  // The warning spells the NUL as a backslash and a zero, so the message itself holds no NUL byte
  // and stays printable.
  EXPECT_NE(book.Data().warnings[0].find("zip entry 'xl/media/a\\0b.txt' holds a NUL byte in its "
                                         "name and is read as xl/media/a"),
            std::string::npos)
      << book.Data().warnings[0];
  EXPECT_EQ(book.ActiveSheet().Cells(1, 1).Value().ToText(), "ok");

  const std::string bytes = testing::FileBytes(input);
  // Reads the same package from memory, since the name is checked on that path too. The full
  // stored name has to survive there in nameWithNul.
  const std::vector<xlsx::ZipEntry> entries = xlsx::ReadZipBuffer(bytes, "nul.xlsx");
  size_t flagged = 0;
  for (const xlsx::ZipEntry& e : entries) {
    // The field is empty for an entry whose name holds no NUL, so counting the others shows that
    // exactly one entry is flagged.
    if (e.nameWithNul.empty()) continue;
    ++flagged;
    EXPECT_EQ(e.nameWithNul, std::string("xl/media/a\0b.txt", 16));
  }
  EXPECT_EQ(flagged, 1u);
}

// The directory's names are read from the end record, a comment after it included.
TEST(PackageNames, StoredNamesAreFoundBehindAComment) {
  testing::ScratchFolder folder;
  const fs::path input = folder / "comment.zip";
  // The comment repeats the signature of the end record 100 times, about 2300 bytes in all. A
  // search from the end of the file meets these false marks first and has to pass over them to
  // reach the real record.
  const testing::CommandResult made = testing::RunCommand(
      "/usr/bin/python3 -c 'import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], \"w\")\n"
      "z.comment = b\"PK\\x05\\x06 not the end record\" * 100\n"
      "z.writestr(\"one\", \"1\"); z.writestr(\"two/three\", \"3\")\n"
      "z.close()' " +
      testing::ShellQuoted(input.string()));
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_EQ(xlsx::StoredEntryNames(testing::FileBytes(input)),
            (std::vector<std::string>{"one", "two/three"}));
  // Bytes that are not a zip give an empty list, not an error.
  EXPECT_TRUE(xlsx::StoredEntryNames("no zip at all").empty());
}

// A FIFO or a device named as a workbook is refused at once: nothing waits for a writer.
TEST(OpenKinds, AFifoOrDeviceIsRefusedWithoutWaiting) {
  testing::ScratchFolder folder;
  const fs::path fifo = folder / "fifo.xlsx";
  // Opening a FIFO for reading normally blocks until somebody opens it for writing. Nobody does
  // here, so a reader that opened it first and asked later would hang the test instead of failing
  // it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const fs::path device = folder / "device.xls";
  // The link has an ordinary workbook name, so the kind has to be judged from what it points at.
  // /dev/zero would deliver bytes without end.
  fs::create_symlink("/dev/zero", device);
  for (const auto& [path, kind] : {std::pair{fifo, "FIFO"}, std::pair{device, "device"}}) {
    Application app;
    try {
      app.Open(path);
      ADD_FAILURE() << "opened " << path;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errc::kApplicationDefined);
      // The whole message is compared, so it has to start with the path as given, which is the
      // link and not its target.
      EXPECT_EQ(e.Description(), path.string() + ": is a " + kind + ", not a workbook");
    }
  }
}

TEST(PackageNames, TwoNamesThatBecomeOneAreRefused) {
  testing::ScratchFolder folder;
  const fs::path input = folder / "twice.xlsx";
  // Cleaning turns ../x.txt into x.txt, which is already taken. The open is refused, so neither
  // entry silently replaces the other.
  WritePackage(input, "", Sst(""), {{"x.txt", "one"}, {"../x.txt", "two"}});
  Application app;
  try {
    app.Open(input);
    FAIL() << "opened";
  } catch (const Error& e) {
    EXPECT_NE(e.Description().find("two entries are named x.txt"), std::string::npos)
        << e.Description();
  }
}

TEST(PackageLimits, APartInflatingFarBeyondItsSizeIsRefused) {
  testing::ScratchFolder folder;
  const fs::path input = folder / "bomb.xlsx";
  std::string items;
  // An item is 17 bytes long, which makes 40.8 million bytes of text. Its sameness lets it pack to
  // a tiny part of that, and this proportion is what the reader objects to.
  for (int i = 0; i < 2'400'000; ++i) items += "<si><t>a</t></si>";  // 40 MB, ~250 KB packed
  WritePackage(input, StringCell("A1", 0), Sst(items));
  Application app;
  try {
    app.Open(input);
    FAIL() << "opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 1004);
    // The message names both the file and the entry, so a user can tell which part was refused.
    EXPECT_NE(e.Description().find(input.string() + ": entry xl/sharedStrings.xml inflates"),
              std::string::npos)
        << e.Description();
  }
}

TEST(SharedStrings, ALargeTableIsReadExactlyWhateverItsDeclaredCount) {
  testing::ScratchFolder folder;
  const fs::path input = folder / "strings.xlsx";
  constexpr size_t kCount = 300'000;
  std::string items;
  for (size_t i = 0; i < kCount; ++i) {
    // Item 7 has two formatted runs, which are read as one text, "bold run", with the space kept.
    // The phonetic hint in rPh is not part of the value and must not appear in it.
    if (i == 7) {
      items +=
          "<si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> run</t></r>"
          "<rPh sb=\"0\" eb=\"1\"><t>hint</t></rPh></si>";
    } else if (i == 8) {
      // Two kinds of escape in one text: the XML entity becomes &, and _x000D_, the format's own
      // spelling for a carriage return, becomes that character.
      items += "<si><t>A&amp;B_x000D_</t></si>";
    } else {
      items += "<si><t>s" + std::to_string(i) + "</t></si>";
    }
  }
  WritePackage(input,
               "<row r=\"1\">" + StringCell("A1", 0) + StringCell("B1", 7) + StringCell("C1", 8) +
                   StringCell("D1", kCount - 1) + "</row>",
               Sst(items, " count=\"4294967295\" uniqueCount=\"4294967295\""));
  Application app;
  Workbook& book = app.Open(input);
  Worksheet& sheet = book.ActiveSheet();
  EXPECT_EQ(sheet.Cells(1, 1).Value().ToText(), "s0");
  EXPECT_EQ(sheet.Cells(1, 2).Value().ToText(), "bold run");
  EXPECT_EQ(sheet.Cells(1, 3).Value().ToText(), "A&B\r");
  // The last item shows that no string was lost or doubled on the way: one slip anywhere would
  // shift its index.
  EXPECT_EQ(sheet.Cells(1, 4).Value().ToText(), "s" + std::to_string(kCount - 1));

  // The rich item goes back with its runs; openpyxl reads the saved copy.
  const fs::path output = folder / "saved.xlsx";
  book.SaveAs(output);
  const testing::CommandResult read = testing::RunCommand(
      "/usr/bin/python3 -c 'import sys, openpyxl; ws = openpyxl.load_workbook(sys.argv[1])."
      "active; print(ws[\"A1\"].value, ws[\"B1\"].value, ws[\"D1\"].value, sep=\"|\")' " +
      testing::ShellQuoted(output.string()));
  // The status is checked first, so a missing Python or openpyxl shows up here and not as a
  // puzzling difference in the text.
  ASSERT_EQ(read.status, 0);
  EXPECT_EQ(read.output, "s0|bold run|s" + std::to_string(kCount - 1) + "\n");
}

// Each cell of the saved sheet as openpyxl reads it, "+runs" where its shared string has runs.
constexpr const char* kValuesAndRuns = R"(import sys, zipfile, openpyxl, xml.etree.ElementTree as E
n = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
z = zipfile.ZipFile(sys.argv[1])
part = lambda end: E.fromstring(z.read([e for e in z.namelist() if e.endswith(end)][0]))
runs = [s.find(n + "r") is not None for s in part("sharedStrings.xml").iter(n + "si")]
ws = openpyxl.load_workbook(sys.argv[1]).active
for c in part("worksheets/sheet1.xml").iter(n + "c"):
    r = c.get("r")
    print(r, repr(ws[r].value), "+runs" if c.get("t") == "s" and runs[int(c.find(n + "v").text)] else "")
)";

// A text's runs belong to its value: a write of a number, then of a text, leaves none (and the
// number 1 must not bring back the first text with runs); a paste within the book keeps them;
// one into another book drops them, its numbers kept.
TEST(SharedStrings, RunsFollowTheValueThroughWritesAndPastes) {
  testing::ScratchFolder folder;
  const fs::path input = folder / "rich.xlsx";
  WritePackage(input,
               "<row r=\"1\">" + StringCell("A1", 0) + StringCell("B1", 1) +
                   "<c r=\"C1\"><v>1</v></c></row>",
               Sst("<si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> run</t>"
                   "</r></si><si><t>plain</t></si>"));
  Application app;
  Workbook& book = app.Open(input);
  Worksheet& sheet = book.ActiveSheet();
  // One copy serves four pastes: three within this book, and one into another book opened later.
  // The clipboard therefore has to last through writes, and through the opening of a second file.
  sheet.Range("A1:C1").Copy();
  for (const char* to : {"A2", "A3", "A4"}) sheet.Paste(sheet.Range(to));
  sheet.Range("A3").SetValue(Variant(1.0));
  // Two writes in a row: the number has to remove the runs that came with the paste, and the text
  // after it must not find them again. A3 stops after the number, so both stages are seen in the
  // saved file.
  sheet.Range("A4").SetValue(Variant(1.0));
  sheet.Range("A4").SetValue(Variant("after"));
  // The twin is copied from the untouched input, so both books have the same string table. An
  // index carried over by mistake would look right there, and the missing runs in A2 are what
  // shows that the text was pasted.
  fs::copy_file(input, folder / "twin.xlsx");
  Workbook& other = app.Open(folder / "twin.xlsx");
  other.ActiveSheet().Paste(other.ActiveSheet().Range("A2"));
  const fs::path saved = folder / "saved.xlsx", otherSaved = folder / "other.xlsx";
  book.SaveAs(saved);
  other.SaveAs(otherSaved);

  // Returns what the script prints for one saved book. It uses EXPECT because ASSERT needs a
  // function that returns nothing. The script is full of quotes and line breaks, so it goes
  // through ShellQuoted like the path.
  auto read = [](const fs::path& path) {
    const testing::CommandResult r =
        testing::RunCommand("/usr/bin/python3 -c " + testing::ShellQuoted(kValuesAndRuns) + " " +
                            testing::ShellQuoted(path.string()));
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  };
  // Python's print puts a space before its last argument even when that is empty, hence the blank
  // at the end of the lines without runs.
  EXPECT_EQ(read(saved),
            "A1 'bold run' +runs\nB1 'plain' \nC1 1 \n"
            "A2 'bold run' +runs\nB2 'plain' \nC2 1 \n"
            "A3 1 \nB3 'plain' \nC3 1 \n"
            "A4 'after' \nB4 'plain' \nC4 1 \n");
  // In the second book A1 keeps the runs of its own file. The pasted A2 has the same text without
  // them, and C2 still holds the number 1.
  EXPECT_EQ(read(otherSaved),
            "A1 'bold run' +runs\nB1 'plain' \nC1 1 \n"
            "A2 'bold run' \nB2 'plain' \nC2 1 \n");
}

TEST(SharedStrings, BadTablesAreRefusedNamingThePart) {
  // The first table is written out in full because a DOCTYPE has to stand before the root element,
  // where Sst cannot put it. It is refused for the DTD itself. In the second, the t element is
  // still open when si closes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\">]><sst><si><t>&a;</t></si></sst>", "DTD"},
      {Sst("<si><t>open</si>"), "damaged XML at byte"},
  };
  testing::ScratchFolder folder;
  for (const auto& [sst, words] : cases) {
    // Both cases use the same path, so the second package replaces the first.
    const fs::path input = folder / "bad.xlsx";
    WritePackage(input, StringCell("A1", 0), sst);
    Application app;
    try {
      app.Open(input);
      ADD_FAILURE() << sst;
    } catch (const Error& e) {
      // The part's name has to be in the message along with the reason, since a package holds many
      // XML parts and the reason alone would not say which is damaged.
      EXPECT_NE(e.Description().find("xl/sharedStrings.xml: "), std::string::npos)
          << e.Description();
      EXPECT_NE(e.Description().find(words), std::string::npos) << e.Description();
    }
  }
}

}  // namespace
}  // namespace tally::sheet
