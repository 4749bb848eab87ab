// What an .xlsx sheet keeps besides cells, through copy, paste and row edits: rule formulas,
// area lists, picture anchors, and packages with damaged root relationships.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/application.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/range.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"
#include "spreadsheet/xlsx/package.h"
#include "spreadsheet/xlsx/rule_formula.h"
#include "spreadsheet/xlsx/sheet_drawing.h"
#include "spreadsheet/xlsx/sheet_part.h"
#include "spreadsheet/xlsx/sqref.h"
#include "spreadsheet/xlsx/xlsx_extras.h"
#include "spreadsheet/xlsx/zip_archive.h"
#include "tests/common/scratch_folder.h"

namespace tally::sheet::xlsx {
namespace {

using formula::RowEdit;

struct FormulaCase {
  const char* text;
  int32_t rows, columns;
  std::optional<RowEdit> edit;
  const char* expected;
};

TEST(RuleFormula, RelativePartsFollowTheAnchorAbsoluteRowsFollowTheEdit) {
  const FormulaCase cases[] = {
      {"$J4>0", 32, 0, std::nullopt, "$J36>0"},
      {"B6>C$2", 1, 2, std::nullopt, "D7>E$2"},
      {"SUM($B$6:$B$9)>B6", 0, 0, RowEdit{7, 2}, "SUM($B$6:$B$11)>B6"},
      {"$B$10+B6", 2, 0, RowEdit{5, 2}, "$B$12+B8"},
      {"$B$7=1", 0, 0, RowEdit{7, -1}, "#REF!=1"},
      {"SUM($B$6:$B$9)", -1, 0, RowEdit{6, -2}, "SUM($B$6:$B$7)"},
      {"Other!$B$9>B6", 0, 0, RowEdit{1, 3}, "Other!$B$9>B6"},
      {"B1>0", -1, 0, std::nullopt, "#REF!>0"},
      {"\"unterminated", 3, 0, std::nullopt, "\"unterminated"},
  };
  for (const FormulaCase& c : cases)
    EXPECT_EQ(MoveRuleFormula(c.text, c.rows, c.columns, c.edit ? &*c.edit : nullptr), c.expected)
        << c.text;
}

TEST(Sqref, HolesAndJoinsKeepTheListShortAndTopLeftFirst) {
  struct Case {
    const char* list;
    const char* hole;  // "" for none
    const char* expected;
  };
  const Case cases[] = {
      {"H7:H7 H4:H6 H8:H34", "", "H4:H34"}, {"B6:H8", "B7:H7", "B6:H6 B8:H8"},
      {"A1:C3", "B2", "A1:C1 A2 C2 A3:C3"}, {"A1:B1 C1:D1 A5", "", "A1:D1 A5"},
      {"A1:A3 A:A", "A2", "A1 A3 A:A"},
  };
  for (const Case& c : cases) {
    Sqref s = ParseSqref(c.list);
    if (*c.hole) s.areas = SubtractArea(s.areas, ParseSqref(c.hole).areas.front());
    NormalizeAreas(s.areas);
    EXPECT_EQ(RenderSqref(s), c.expected) << c.list << " - " << c.hole;
  }
}

// A rule's formula counts from its anchor, the top-left cell of its first area: the anchor
// moves with the rows, absolute references follow the edit like cell references.
TEST(RuleRowEdits, AreasAndFormulasMoveTogether) {
  struct Case {
    RowEdit edit;
    const char* sqref;
    const char* formula;  // "" when the rule is gone
  };
  const Case cases[] = {
      {RowEdit{1, 2}, "B8:B10 D8", "B8&gt;$C$12"},
      {RowEdit{6, -1}, "B6:B7", "B6&gt;$C$9"},       // anchor row deleted: the next row anchors
      {RowEdit{7, 1}, "B6:B9 D6", "B6&gt;$C$11"},    // inserted inside: taller
      {RowEdit{6, -2}, "B6", "B6&gt;$C$8"},          // what is left of the first area anchors
      {RowEdit{10, -1}, "B6:B8 D6", "B6&gt;#REF!"},  // its absolute cell went
      {RowEdit{5, -5}, "", ""},                      // every area went: so did the rule
  };
  for (const Case& c : cases) {
    SheetExtras sx;
    sx.kept.emplace_back(WorksheetElementOrder("conditionalFormatting"),
                         "<conditionalFormatting sqref=\"B6:B8 D6\"><cfRule type=\"expression\" "
                         "priority=\"1\"><formula>B6&gt;$C$10</formula></cfRule>"
                         "</conditionalFormatting>");
    sx.kept.emplace_back(WorksheetElementOrder("dataValidations"),
                         "<dataValidations count=\"1\"><dataValidation type=\"custom\" "
                         "sqref=\"B6:B8 D6\"><formula1>B6&gt;$C$10</formula1></dataValidation>"
                         "</dataValidations>");
    if (c.edit.count > 0)
      sx.RowsInserted(c.edit.at, c.edit.count);
    else
      sx.RowsDeleted(c.edit.at, -c.edit.count);
    std::string all;
    for (const auto& k : sx.kept) all += k.second;
    const std::string label = std::to_string(c.edit.at) + " " + std::to_string(c.edit.count);
    if (!*c.sqref) {
      EXPECT_EQ(all, "") << label;
      continue;
    }
    ASSERT_EQ(sx.kept.size(), 2u) << label;
    for (const auto& k : sx.kept) {
      EXPECT_NE(k.second.find(std::string("sqref=\"") + c.sqref + "\""), std::string::npos)
          << label << ": " << k.second;
      EXPECT_NE(k.second.find(std::string(">") + c.formula + "</"), std::string::npos)
          << label << ": " << k.second;
    }
  }
}

// Notes and threaded comments follow their cells; those in deleted rows go, never to row 1.
TEST(CommentRowEdits, NotesAndThreadedCommentsFollowTheirCells) {
  SheetExtras sx;
  OwnedPart notes;
  notes.rel = {"rId1", std::string(kRelBase) + "comments", "xl/comments1.xml", false};
  notes.part.data =
      "<comments><authors><author>a</author></authors><commentList>"
      "<comment ref=\"B3\" authorId=\"0\"/><comment ref=\"C9\" authorId=\"0\"/>"
      "</commentList></comments>";
  OwnedPart threaded;
  threaded.rel = {"rId2",
                  "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment",
                  "xl/threadedComments/threadedComment1.xml", false};
  threaded.part.data =
      "<ThreadedComments><threadedComment ref=\"B3\" id=\"{1}\"/>"
      "<threadedComment ref=\"C9\" id=\"{2}\"/></ThreadedComments>";
  sx.owned = {notes, threaded};
  sx.RowsDeleted(2, 3);   // B3 goes
  sx.RowsInserted(1, 1);  // C9 -> C6 -> C7
  for (const OwnedPart& o : sx.owned) {
    EXPECT_EQ(o.part.data.find("\"B3\""), std::string::npos) << o.part.data;
    EXPECT_EQ(o.part.data.find("\"B1\""), std::string::npos) << o.part.data;
    EXPECT_NE(o.part.data.find("ref=\"C7\""), std::string::npos) << o.part.data;
  }
}

std::string TwoCell(int fromRow, int toRow, int toOff, const char* editAs = "") {
  std::string as = *editAs ? std::string(" editAs=\"") + editAs + "\"" : "";
  return "<xdr:twoCellAnchor" + as + "><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>" +
         "<xdr:row>" + std::to_string(fromRow) + "</xdr:row><xdr:rowOff>5</xdr:rowOff></xdr:from>" +
         "<xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(toRow) +
         "</xdr:row><xdr:rowOff>" + std::to_string(toOff) +
         "</xdr:rowOff></xdr:to><xdr:pic/></xdr:twoCellAnchor>";
}

std::vector<std::pair<int, int>> Rows(const std::string& xml) {
  std::vector<std::pair<int, int>> out;
  size_t at = 0;
  while ((at = xml.find("<xdr:from>", at)) != std::string::npos) {
    auto row = [&](size_t from) {
      size_t r = xml.find("<xdr:row>", from) + 9;
      return std::stoi(xml.substr(r, xml.find('<', r) - r));
    };
    size_t to = xml.find("<xdr:to>", at);
    out.emplace_back(row(at), to == std::string::npos ? -1 : row(to));
    at += 10;
  }
  return out;
}

TEST(DrawingAnchors, StretchShrinkMoveOrGoWithTheRowsTheySpan) {
  struct Case {
    std::string anchor;
    RowEdit edit;
    std::vector<std::pair<int, int>> expected;  // 0-based from / to rows; none when gone
  };
  const std::string wsDr = "<xdr:wsDr xmlns:xdr=\"x\">";
  const Case cases[] = {
      {TwoCell(4, 8, 10), RowEdit{7, 2}, {{4, 10}}},            // insert inside: taller
      {TwoCell(4, 8, 0), RowEdit{9, 2}, {{4, 8}}},              // insert at its lower edge
      {TwoCell(4, 8, 10), RowEdit{2, 3}, {{7, 11}}},            // insert above: moves
      {TwoCell(4, 8, 10), RowEdit{5, -3}, {{4, 5}}},            // delete inside: shorter
      {TwoCell(4, 6, 0), RowEdit{5, -2}, {}},                   // wholly deleted: gone
      {TwoCell(4, 8, 10), RowEdit{3, -3}, {{2, 5}}},            // top deleted: starts at the cut
      {TwoCell(4, 6, 0, "oneCell"), RowEdit{5, 3}, {{7, 9}}},   // keeps its size
      {TwoCell(4, 6, 0, "absolute"), RowEdit{1, 9}, {{4, 6}}},  // stays put
      {"<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>4</xdr:row></xdr:from>"
       "<xdr:ext cx=\"1\" cy=\"1\"/></xdr:oneCellAnchor>",
       RowEdit{5, -1},
       {}},
  };
  for (const Case& c : cases) {
    std::string xml = wsDr + c.anchor + "</xdr:wsDr>";
    ShiftDrawingAnchors(xml, c.edit);
    std::vector<std::pair<int, int>> got = Rows(xml);
    for (auto& g : got)
      if (c.anchor.find("oneCellAnchor") != std::string::npos) g.second = -1;
    std::vector<std::pair<int, int>> want = c.expected;
    for (auto& w : want)
      if (c.anchor.find("oneCellAnchor") != std::string::npos) w.second = -1;
    EXPECT_EQ(got, want) << c.anchor << " edit " << c.edit.at << " " << c.edit.count;
  }
}

namespace fs = std::filesystem;

const fs::path kMonthlyFixtures = TALLY_MONTHLY_FIXTURES;

std::string PartOf(const std::vector<ZipEntry>& entries, const std::string& name) {
  for (const ZipEntry& e : entries)
    if (e.name == name) return e.data;
  return "";
}

// A block pasted onto a sheet that has no notes, links or drawing gets its own parts.
TEST(KeptItems, PastedOntoABareSheetTheBlockBringsItsParts) {
  tally::testing::ScratchFolder tmp;
  fs::path file = tmp / "book.xlsx";
  fs::copy_file(kMonthlyFixtures / "kept_items.xlsx", file);
  {
    Application app;
    Workbook& book = app.Open(file);
    Worksheet& tpl = book.Sheet(1);
    Worksheet& bare = book.Sheet(2);
    tpl.Range("A1:M8").Copy();
    bare.Paste(bare.Range("B11"));
    tpl.Range("A1:M8").Copy();
    bare.Paste(bare.Range("B21"));
    bare.Range("B31").Copy();  // an empty cell pasted over a link takes the link away
    bare.Paste(bare.Range("M28"));
    book.Save();
  }
  auto entries = ReadZip(file);
  std::string sheet = PartOf(entries, "xl/worksheets/sheet2.xml");
  std::string rels = PartOf(entries, "xl/worksheets/_rels/sheet2.xml.rels");
  EXPECT_NE(sheet.find("<legacyDrawing"), std::string::npos);
  EXPECT_NE(sheet.find("<drawing"), std::string::npos);
  EXPECT_NE(sheet.find("sqref=\"I14:I16 I24:I26\""), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<formula>$J14&gt;0</formula>"), std::string::npos) << sheet;
  EXPECT_NE(rels.find("comments"), std::string::npos) << rels;
  // One link is left, with one relationship: none stays behind for the link pasted over.
  EXPECT_NE(sheet.find("ref=\"M18\""), std::string::npos);
  EXPECT_EQ(sheet.find("ref=\"M28\""), std::string::npos);
  size_t links = 0;
  for (size_t at = rels.find("example.org/policy"); at != std::string::npos;
       at = rels.find("example.org/policy", at + 1))
    ++links;
  EXPECT_EQ(links, 1u) << rels;
  // One image part, used by every picture.
  int images = 0;
  for (const ZipEntry& e : entries) images += e.name.find("xl/media/") == 0;
  EXPECT_EQ(images, 1);
}

// Blocks pasted one below the other, as the monthly report does: what a paste looks at of
// the sheet's kept items stays the same however many blocks came before, and every block
// still gets its rules, links and notes.
TEST(KeptItems, PastingBelowEarlierBlocksLooksOnlyAtWhatItAdds) {
  constexpr int kBlocks = 300, kHeight = 36;
  for (const char* fixture : {"kept_items.xlsx", "kept_items_lo.xlsx"}) {
    tally::testing::ScratchFolder tmp;
    fs::path file = tmp / "book.xlsx";
    fs::copy_file(kMonthlyFixtures / fixture, file);
    std::vector<uint64_t> work;  // items looked at by each paste
    {
      Application app;
      Workbook& book = app.Open(file);
      Worksheet& tpl = book.Sheet(1);
      Worksheet& report = book.Sheet(2);
      auto* extras = dynamic_cast<SheetExtras*>(report.Data().extras.get());
      ASSERT_NE(extras, nullptr) << fixture;
      for (int k = 0; k < kBlocks; ++k) {
        tpl.Range("A1:M8").Copy();
        const uint64_t before = extras->pasteVisits;
        report.Paste(report.Range("A" + std::to_string(k * kHeight + 1)));
        work.push_back(extras->pasteVisits - before);
      }
      book.Save();
    }
    // The first pastes set the parts and rules up; from then on each costs the same.
    for (int k = 10; k < kBlocks; ++k)
      ASSERT_LE(work[k], work[9]) << fixture << ": paste " << k + 1 << " looked at " << work[k]
                                  << " items, paste 10 at " << work[9];
    auto entries = ReadZip(file);
    std::string sheet = PartOf(entries, "xl/worksheets/sheet2.xml");
    auto count = [&](const std::string& text, const std::string& what) {
      size_t n = 0;
      for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    // Each rule lists every block's area once, in order; every block has both links and notes.
    const std::string last = std::to_string((kBlocks - 1) * kHeight + 4);
    EXPECT_NE(sheet.find("H" + last + ":H" + std::to_string((kBlocks - 1) * kHeight + 6) + "\""),
              std::string::npos)
        << fixture;
    EXPECT_EQ(count(sheet, "<hyperlink "), 2u * kBlocks) << fixture;
    EXPECT_EQ(count(sheet, "<conditionalFormatting"), 2u) << fixture;
    std::string notes;
    for (const ZipEntry& e : entries)
      if (e.name.find("xl/comments") == 0 && count(e.data, "<comment ") > 2) notes = e.data;
    EXPECT_EQ(count(notes, "<comment "), 2u * kBlocks) << fixture;
  }
}

// Other readers open a package whose _rels/.rels is damaged by the usual part names.
TEST(KeptItems, DamagedRootRelationshipsFallBackToTheUsualWorkbookPart) {
  tally::testing::ScratchFolder tmp;
  for (const char* damage : {"<Relationships><Relation", "",
                             "<Relationships xmlns=\"x\">"
                             "<Relationship Id=\"a\" Type=\"x/officeDocument\" "
                             "Target=\"xl/nothing.xml\"/></Relationships>"}) {
    auto entries = ReadZip(kMonthlyFixtures / "kept_items.xlsx");
    for (ZipEntry& e : entries)
      if (e.name == "_rels/.rels") e.data = damage;
    ::testing::internal::CaptureStderr();
    auto book = ReadXlsxPackage(entries, "damaged.xlsx");
    std::string warning = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(book->sheets.size(), 2u);
    EXPECT_EQ(book->sheets[0]->name, "考勤月報表");
    EXPECT_NE(warning.find("damaged.xlsx"), std::string::npos) << warning;
    EXPECT_NE(warning.find("xl/workbook.xml"), std::string::npos) << warning;
    // Saved, the package has sound root relationships again.
    fs::path out = tmp / "saved.xlsx";
    std::vector<const SheetData*> sheets;
    for (auto& s : book->sheets) sheets.push_back(s.get());
    WriteXlsx(*book, sheets, out);
    auto saved = ReadZip(out);
    EXPECT_NE(PartOf(saved, "_rels/.rels").find("officeDocument"), std::string::npos);
    EXPECT_EQ(ReadXlsx(out)->sheets.size(), 2u);
  }
}

}  // namespace
}  // namespace tally::sheet::xlsx
