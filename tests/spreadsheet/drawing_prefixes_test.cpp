// Drawing parts come out under the prefixes spreadsheet applications write, whatever
// prefixes the template gave them, and are left alone when renaming could change them.
#include "spreadsheet/xlsx/drawing_prefixes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally::sheet::xlsx {
namespace {

const std::string kSd = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const std::string kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string Anchor(const std::string& sd, const std::string& a, const std::string& r) {
  return "<" + sd + "oneCellAnchor><" + sd + "from><" + sd + "col>1</" + sd + "col></" + sd +
         "from><" + sd + "pic><" + sd + "blipFill><" + a + "blip " + r + "embed=\"rId1\"/></" + sd +
         "blipFill></" + sd + "pic></" + sd + "oneCellAnchor>";
}

const std::string kConventional = "<?xml version=\"1.0\"?><xdr:wsDr xmlns:xdr=\"" + kSd +
                                  "\" xmlns:a=\"" + kA + "\" xmlns:r=\"" + kR + "\">" +
                                  Anchor("xdr:", "a:", "r:") + "</xdr:wsDr>";

// The drawing elements in the default namespace, the picture's names declared where used.
std::string DefaultNamespaceDrawing() {
  std::string anchor = Anchor("", "a:", "r:");
  anchor.insert(anchor.find("<a:blip") + 7, " xmlns:a=\"" + kA + "\" xmlns:r=\"" + kR + "\"");
  return "<wsDr xmlns=\"" + kSd + "\">" + anchor + "</wsDr>";
}

TEST(DrawingPrefixes, OtherSpellingsBecomeTheConventionalOne) {
  struct Case {
    const char* what;
    std::string xml;
  };
  const std::vector<Case> cases = {
      {"default namespace", DefaultNamespaceDrawing()},
      {"generated prefixes", "<ns0:wsDr xmlns:ns0=\"" + kSd + "\" xmlns:ns1=\"" + kA +
                                 "\" xmlns:ns2=\"" + kR + "\">" + Anchor("ns0:", "ns1:", "ns2:") +
                                 "</ns0:wsDr>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WithConventionalDrawingPrefixes(c.xml), kConventional);
  }
}

TEST(DrawingPrefixes, PartsThatNeedNoneOrCouldClashStayAsTheyAre) {
  const std::vector<std::string> kept = {
      kConventional,
      // "a" stands for another namespace: renaming the drawing one to it would clash.
      "<wsDr xmlns=\"" + kSd + "\" xmlns:a=\"urn:other\"><a:thing/></wsDr>",
      "<wsDr xmlns=\"" + kSd + "\"><unclosed>",
      "",
  };
  for (const std::string& xml : kept) EXPECT_EQ(WithConventionalDrawingPrefixes(xml), xml) << xml;
}

}  // namespace
}  // namespace tally::sheet::xlsx
