// Text written into an .xlsx part stays well-formed XML whatever bytes it holds, and reads
// back as the same text wherever the text is a sequence of characters.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>

#include "automation/error.h"
#include "spreadsheet/application.h"
#include "spreadsheet/range.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"
#include "spreadsheet/xlsx/xml_out.h"
#include "tests/common/scratch_folder.h"

namespace tally::sheet {
namespace {

struct TextCase {
  const char* name;
  std::string text;     // what the model holds
  std::string written;  // the element's text as written
  std::string readBack;
};

const std::string kFffd = "\xEF\xBF\xBD";

std::vector<TextCase> Cases() {
  return {
      {"plain", "Wang Li", "Wang Li", "Wang Li"},
      {"markup", "a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;", "a<b>&\"c\""},
      {"tab_lf_cr_stay", "a\tb\nc", "a\tb\nc", "a\tb\nc"},
      {"c0_controls",
       std::string("a\x01"
                   "b\x1F"
                   "c\0d",
                   7),
       "a_x0001_b_x001F_c_x0000_d",
       std::string("a\x01"
                   "b\x1F"
                   "c\0d",
                   7)},
      {"u_fffe", "x\xEF\xBF\xBEy", "x_xFFFE_y", "x\xEF\xBF\xBEy"},
      {"u_ffff", "\xEF\xBF\xBF", "_xFFFF_", "\xEF\xBF\xBF"},
      {"literal_escape_form", "_x0041_", "_x005F_x0041_", "_x0041_"},
      {"literal_escaped_underscore", "_x005F_", "_x005F_x005F_", "_x005F_"},
      {"underscore_without_hex_stays", "_xZZZZ_ a_b", "_xZZZZ_ a_b", "_xZZZZ_ a_b"},
      {"cjk_and_astral", "王\xF0\x9F\x98\x80", "王\xF0\x9F\x98\x80", "王\xF0\x9F\x98\x80"},
      {"lone_continuation", "a\x80z", "a" + kFffd + "z", "a" + kFffd + "z"},
      {"truncated_sequence", "a\xE7\x8Ez", "a" + kFffd + "z", "a" + kFffd + "z"},
      {"truncated_at_end", "a\xE7", "a" + kFffd, "a" + kFffd},
      {"overlong", "\xC0\xAF", kFffd + kFffd, kFffd + kFffd},
      {"encoded_surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd},
      {"past_10ffff", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd,
       kFffd + kFffd + kFffd + kFffd},
      {"f5_lead", "\xF5\x80", kFffd + kFffd, kFffd + kFffd},
      {"latin1_byte", "caf\xE9", "caf" + kFffd, "caf" + kFffd},
  };
}

TEST(XmlText, EveryCaseIsWellFormedAndReadsBack) {
  for (const TextCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string xml = "<t>";
    xlsx::AppendEscaped(xml, c.text);
    xml += "</t>";
    EXPECT_EQ(xml, "<t>" + c.written + "</t>");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
        << xml;
    EXPECT_EQ(xlsx::UnescapeControl(doc.child("t").text().get()), c.readBack);
  }
}

TEST(XmlText, EscapedCharactersDecodeAsSpreadsheetsWriteThem) {
  const struct {
    const char* written;
    std::string text;
  } cases[] = {
      {"_x0041_", "A"},
      {"_x00e9_", "\xC3\xA9"},
      {"_x005F_x0041_", "_x0041_"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},  // a surrogate pair is one character
      {"_xD83D_x", kFffd + "x"},               // a high surrogate alone
      {"_xDE00_", kFffd},
      {"_x12_", "_x12_"},
      {"_x004G_", "_x004G_"},
  };
  for (const auto& c : cases) EXPECT_EQ(xlsx::UnescapeControl(c.written), c.text) << c.written;
}

// Through the workbook: saved, opened again, the cell holds the text as read back above.
TEST(XmlText, CellsOfEveryCaseSurviveSaveAndOpen) {
  testing::ScratchFolder scratch;
  const auto path = scratch / "texts.xlsx";
  std::filesystem::copy_file(std::filesystem::path(TALLY_SHEET_FIXTURES) / "template.xlsx", path);
  const std::vector<TextCase> cases = Cases();
  {
    Application app;
    Workbook& book = app.Open(path);
    Worksheet& sheet = book.ActiveSheet();
    for (size_t i = 0; i < cases.size(); ++i)
      sheet.Cells(static_cast<int32_t>(i + 1), 30).SetValue(Variant(cases[i].text));
    book.Save();
  }
  Application app;
  Worksheet& sheet = app.Open(path).ActiveSheet();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(sheet.Cells(static_cast<int32_t>(i + 1), 30).Value().ToText(), cases[i].readBack);
  }
}

// Both formats hold 32,767 characters in a cell (UTF-16 units, as the applications count):
// one more is refused at the step that writes it, and the cell keeps its value.
TEST(CellTextLimit, IsTheSameInBothFormats) {
  const std::string astral = "\xF0\x9F\x98\x80";  // two units
  const struct {
    const char* name;
    std::string text;
    bool fits;
  } texts[] = {
      {"32767", std::string(32767, 'y'), true},
      {"32768", std::string(32768, 'x'), false},
      {"32765_plus_astral", std::string(32765, 'y') + astral, true},
      {"32766_plus_astral", std::string(32766, 'x') + astral, false},
  };
  const std::filesystem::path fixtures[] = {
      std::filesystem::path(TALLY_SHEET_FIXTURES) / "template.xlsx",
      std::filesystem::path(TALLY_XLS_FIXTURES) / "xlwt_template.xls"};
  for (const auto& fixture : fixtures) {
    testing::ScratchFolder scratch;
    const auto path = scratch / fixture.filename().string();
    std::filesystem::copy_file(fixture, path);
    Application app;
    Worksheet& sheet = app.Open(path).ActiveSheet();
    for (const auto& t : texts) {
      SCOPED_TRACE(fixture.filename().string() + " " + t.name);
      sheet.Cells(40, 2).SetValue(Variant("before"));
      if (t.fits) {
        sheet.Cells(40, 2).SetValue(Variant(t.text));
        EXPECT_EQ(sheet.Cells(40, 2).Value().ToText(), t.text);
      } else {
        EXPECT_THROW(sheet.Cells(40, 2).SetValue(Variant(t.text)), Error);
        EXPECT_EQ(sheet.Cells(40, 2).Value().ToText(), "before");
      }
    }
  }
}

}  // namespace
}  // namespace tally::sheet
