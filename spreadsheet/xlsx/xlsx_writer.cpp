// Writing the model as an .xlsx package: sheets, shared strings, the workbook and the
// package lists are rebuilt; every other part goes back as it was read.

#include <algorithm>
#include <cstdint>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/content_error.h"
#include "spreadsheet/format_limits.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/xlsx/package.h"
#include "spreadsheet/xlsx/sheet_part.h"
#include "spreadsheet/xlsx/xlsx_extras.h"
#include "spreadsheet/xlsx/xml_nodes.h"
#include "spreadsheet/xlsx/xml_out.h"
#include "spreadsheet/xlsx/zip_writer.h"

namespace tally::sheet::xlsx {
namespace {

constexpr const char* kCtWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kCtSharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
constexpr const char* kCtWorkbook =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr const char* kCtStyles =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr const char* kCtRels = "application/vnd.openxmlformats-package.relationships+xml";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kStrictRelNs = "http://purl.oclc.org/ooxml/officeDocument/relationships";

// A Strict workbook names its relationships in the Strict namespace: the ones written here
// must use it too, or readers find no sheets.
bool IsStrict(const BookExtras* extras) {
  return extras && extras->workbookXml.find(kStrictRelNs) != std::string::npos &&
         extras->workbookXml.find(kRelNs) == std::string::npos;
}

std::string RelBaseOf(const BookExtras* extras) {
  return IsStrict(extras) ? std::string(kStrictRelNs) + "/" : std::string(kRelBase);
}

constexpr const char* kMinimalStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/>"
    "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
    "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" "
    "xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";

// Prefix the workbook root gives a namespace ("" for the default one).
std::string PrefixOf(const pugi::xml_node& root, const char* ns) {
  for (pugi::xml_attribute a : root.attributes()) {
    std::string_view n = a.name();
    if (std::string_view(a.value()) != ns) continue;
    if (n == "xmlns") return "";
    if (n.substr(0, 6) == "xmlns:") return std::string(n.substr(6)) + ":";
  }
  return "\x01";  // not declared
}

// Unique part names across the package.
class Names {
 public:
  void Reserve(const std::string& name) { used_.insert(Lowered(name)); }
  bool Taken(const std::string& name) const { return used_.count(Lowered(name)) > 0; }
  // The wanted name when free, else the same with a number before the extension.
  std::string Claim(const std::string& wanted) {
    if (!Taken(wanted)) {
      Reserve(wanted);
      return wanted;
    }
    size_t dot = wanted.rfind('.');
    size_t slash = wanted.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
      dot = wanted.size();
    std::string stem = wanted.substr(0, dot), ext = wanted.substr(dot);
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
    for (int n = 1;; ++n) {
      std::string candidate = stem + std::to_string(n) + ext;
      if (!Taken(candidate)) {
        Reserve(candidate);
        return candidate;
      }
    }
  }

 private:
  std::set<std::string> used_;
};

struct Override {
  std::string part, type;
};

// Notes, their shapes and drawings under the names spreadsheet applications give them: some
// readers find these parts by name alone. A part with relationships of its own keeps its
// folder, which they are relative to.
std::string ConventionalName(const OwnedPart& o, const std::string& wbFolder, size_t sheet) {
  const std::string_view kind = RelKind(o.rel.type);
  const std::string base = wbFolder.empty() ? "" : wbFolder + "/";
  const std::string number = std::to_string(sheet);
  std::string name;
  if (kind == "comments") name = base + "comments" + number + ".xml";
  if (kind == "vmlDrawing") name = base + "drawings/vmlDrawing" + number + ".vml";
  if (kind == "drawing") name = base + "drawings/drawing" + number + ".xml";
  if (name.empty() || (!o.relsXml.empty() && FolderOf(name) != FolderOf(o.part.name)))
    return o.part.name;
  return name;
}

std::string ContentTypesXml(const std::vector<std::pair<std::string, std::string>>& defaults,
                            const std::vector<Override>& overrides) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  for (const auto& [ext, type] : defaults) {
    out += "<Default Extension=\"";
    AppendEscaped(out, ext);
    out += "\" ContentType=\"";
    AppendEscaped(out, type);
    out += "\"/>";
  }
  for (const Override& o : overrides) {
    out += "<Override PartName=\"/";
    AppendEscaped(out, o.part);
    out += "\" ContentType=\"";
    AppendEscaped(out, o.type);
    out += "\"/>";
  }
  out += "</Types>";
  return out;
}

std::string Serialize(const pugi::xml_document& doc) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

// Print areas and titles written as the names the format keeps them in.
std::string Qualified(const std::string& sheet, const std::string& areas) {
  std::string quoted = formula::QuoteSheetName(sheet) + "!";
  std::string out;
  size_t start = 0;
  while (start <= areas.size()) {
    size_t comma = areas.find(',', start);
    if (!out.empty()) out += ',';
    out += quoted +
           areas.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string WorkbookXml(const BookData& book, const BookExtras* extras,
                        const std::vector<const SheetData*>& sheets,
                        const std::vector<std::string>& sheetRelIds,
                        const std::vector<int32_t>& sheetIds, bool hasFormulas) {
  pugi::xml_document doc;
  std::string bytes = extras ? extras->workbookXml : std::string();
  if (bytes.empty() || !doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default)) {
    doc.reset();
    std::string minimal = std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs +
                          "\"><bookViews><workbookView/></bookViews><sheets/></workbook>";
    doc.load_string(minimal.c_str());
  }
  pugi::xml_node root = doc.document_element();
  std::string p = PrefixOf(root, kMainNs);
  if (p == "\x01") p.clear();
  const char* relNs = IsStrict(extras) ? kStrictRelNs : kRelNs;
  std::string r = PrefixOf(root, relNs);
  if (r == "\x01") {
    std::string prefix = "r";
    while (root.attribute(("xmlns:" + prefix).c_str())) prefix += "x";
    root.append_attribute(("xmlns:" + prefix).c_str()) = relNs;
    r = prefix + ":";
  }
  auto name = [&](const char* local) { return p + local; };

  // workbookPr: the date system.
  pugi::xml_node pr = Child(root, "workbookPr");
  if (book.date1904) {
    if (!pr) pr = root.prepend_child(name("workbookPr").c_str());
    if (!pr.attribute("date1904")) pr.append_attribute("date1904");
    pr.attribute("date1904") = "1";
  } else if (pr && pr.attribute("date1904")) {
    pr.remove_attribute("date1904");
  }

  pugi::xml_node sheetsNode = Child(root, "sheets");
  if (!sheetsNode) sheetsNode = root.append_child(name("sheets").c_str());
  pugi::xml_node views = Child(root, "bookViews");
  if (!views) views = root.insert_child_before(name("bookViews").c_str(), sheetsNode);
  pugi::xml_node view = Child(views, "workbookView");
  if (!view) view = views.append_child(name("workbookView").c_str());
  auto set = [](pugi::xml_node n, const char* attr, const std::string& value) {
    if (!n.attribute(attr)) n.append_attribute(attr);
    n.attribute(attr) = value.c_str();
  };
  int32_t count = static_cast<int32_t>(sheets.size());
  set(view, "activeTab", std::to_string(std::clamp(book.activeSheet, 0, count - 1)));
  if (book.firstVisibleTab > 0 && book.firstVisibleTab < count)
    set(view, "firstSheet", std::to_string(book.firstVisibleTab));
  else
    view.remove_attribute("firstSheet");

  while (sheetsNode.first_child()) sheetsNode.remove_child(sheetsNode.first_child());
  for (int32_t i = 0; i < count; ++i) {
    pugi::xml_node s = sheetsNode.append_child(name("sheet").c_str());
    s.append_attribute("name") = sheets[i]->name.c_str();
    s.append_attribute("sheetId") = sheetIds[i];
    if (sheets[i]->visibility == Visibility::Hidden) s.append_attribute("state") = "hidden";
    if (sheets[i]->visibility == Visibility::VeryHidden) s.append_attribute("state") = "veryHidden";
    s.append_attribute((r + "id").c_str()) = sheetRelIds[i].c_str();
  }

  // Defined names: the book's own, then each sheet's print area and titles.
  pugi::xml_node names = Child(root, "definedNames");
  if (names) {
    while (names.first_child()) names.remove_child(names.first_child());
  } else {
    pugi::xml_node after = sheetsNode;
    for (const char* n : {"functionGroups", "externalReferences"})
      if (pugi::xml_node x = Child(root, n)) after = x;
    names = root.insert_child_after(name("definedNames").c_str(), after);
  }
  auto addName = [&](const std::string& n, int32_t local, const std::string& text, bool hidden,
                     const std::string& comment) {
    pugi::xml_node d = names.append_child(name("definedName").c_str());
    d.append_attribute("name") = n.c_str();
    if (!comment.empty()) d.append_attribute("comment") = comment.c_str();
    if (local >= 0) d.append_attribute("localSheetId") = local;
    if (hidden) d.append_attribute("hidden") = "1";
    d.text() = text.c_str();
  };
  std::set<std::pair<int32_t, std::string>> builtins;
  for (int32_t i = 0; i < count; ++i) {
    const SheetData& s = *sheets[i];
    if (!s.pageSetup.PrintArea().empty()) {
      addName("_xlnm.Print_Area", i, Qualified(s.name, s.pageSetup.PrintArea()), false, "");
      builtins.insert({i, "_xlnm.print_area"});
    }
    std::string titles;
    if (!s.printTitleColumns.empty()) titles = Qualified(s.name, s.printTitleColumns);
    if (!s.pageSetup.PrintTitleRows().empty()) {
      if (!titles.empty()) titles += ',';
      titles += Qualified(s.name, s.pageSetup.PrintTitleRows());
    }
    if (!titles.empty()) {
      addName("_xlnm.Print_Titles", i, titles, false, "");
      builtins.insert({i, "_xlnm.print_titles"});
    }
  }
  for (const DefinedName& d : book.names) {
    if (d.localSheet >= count) continue;
    const std::string lower = Lowered(d.name);
    if (builtins.count({d.localSheet, lower})) continue;
    addName(d.name, d.localSheet, d.formula, d.hidden, d.comment);
  }
  if (!names.first_child()) root.remove_child(names);

  // Cached results of formulas are not recalculated here: ask for a full calculation.
  pugi::xml_node calc = Child(root, "calcPr");
  if (hasFormulas) {
    if (!calc) {
      pugi::xml_node after = Child(root, "definedNames");
      if (!after) after = sheetsNode;
      for (const char* n : {"functionGroups", "externalReferences", "definedNames"})
        if (pugi::xml_node x = Child(root, n)) after = x;
      calc = root.insert_child_after(name("calcPr").c_str(), after);
    }
    set(calc, "fullCalcOnLoad", "1");
  }
  return Serialize(doc);
}

}  // namespace

void WriteXlsxPackage(const BookData& book, const std::vector<const SheetData*>& sheets,
                      ZipWriter& zip) {
  if (sheets.empty()) throw Error(errc::kApplicationDefined, "a workbook needs at least one sheet");
  const BookExtras* extras = dynamic_cast<const BookExtras*>(book.extras.get());
  Names names;
  std::vector<Override> overrides;
  std::vector<std::pair<std::string, std::string>> parts;  // name, bytes, in write order

  std::string workbookPart = extras ? extras->workbookPart : "xl/workbook.xml";
  std::string wbFolder = FolderOf(workbookPart);
  const std::string relBase = RelBaseOf(extras);
  names.Reserve("[Content_Types].xml");
  names.Reserve("_rels/.rels");
  names.Reserve(workbookPart);
  names.Reserve(RelsPathOf(workbookPart));
  if (extras)
    for (const KeptPart& k : extras->parts) names.Reserve(k.name);

  // Sheets and the parts each one owns.
  StringTable strings(extras ? &extras->richText : nullptr);
  bool hasFormulas = false;
  std::vector<std::string> sheetRelIds;
  std::vector<int32_t> sheetIds;
  std::vector<Relationship> wbRels = extras ? extras->workbookRels : std::vector<Relationship>{};
  std::set<int32_t> idsTaken;
  for (const SheetData* s : sheets)
    if (auto* sx = dynamic_cast<const SheetExtras*>(s->extras.get()))
      if (sx->sheetId > 0) idsTaken.insert(sx->sheetId);
  std::set<int32_t> idsUsed;
  int32_t nextId = 1;
  std::set<std::string> tablesWritten;
  std::string folder = wbFolder.empty() ? "worksheets" : wbFolder + "/worksheets";
  for (size_t i = 0; i < sheets.size(); ++i) {
    const SheetData& sheet = *sheets[i];
    const SheetExtras* sx = dynamic_cast<const SheetExtras*>(sheet.extras.get());
    int32_t id = sx ? sx->sheetId : 0;
    if (id <= 0 || idsUsed.count(id)) {
      while (idsTaken.count(nextId) || idsUsed.count(nextId)) ++nextId;
      id = nextId;
    }
    idsUsed.insert(id);
    sheetIds.push_back(id);

    std::string partName;
    std::string bytes;
    std::string relType = relBase + "worksheet";
    std::string contentType = kCtWorksheet;
    bool dropTables = false;
    if (sx)
      for (const OwnedPart& o : sx->owned)
        if (RelKind(o.rel.type) == "table" && tablesWritten.count(o.part.name)) dropTables = true;
    if (sx && sx->opaque) {
      partName = names.Claim(sx->opaquePart.name);
      bytes = sx->opaquePart.data;
      relType = sx->opaqueType;
      contentType = sx->opaquePart.contentType;
    } else {
      partName = names.Claim(folder + "/sheet" + std::to_string(i + 1) + ".xml");
      // Streamed into the zip as it is written: the sheet's XML is never held whole, so the
      // package leads with its sheets.
      zip.BeginPart(partName);
      WriteSheetPart(sheet, sx, strings, dropTables, book.valuesChanged, &hasFormulas, zip);
      zip.EndPart();
    }
    if (!contentType.empty()) overrides.push_back({partName, contentType});
    if (sx && sx->opaque) parts.emplace_back(partName, std::move(bytes));
    std::string rid = "rIdSheet" + std::to_string(i + 1);
    sheetRelIds.push_back(rid);
    wbRels.push_back(Relationship{rid, relType, partName, false});

    if (!sx) continue;
    std::vector<Relationship> rels = sx->rels;
    for (const OwnedPart& o : sx->owned) {
      bool isTable = RelKind(o.rel.type) == "table";
      if (isTable && dropTables) continue;
      std::string ownedName = names.Claim(ConventionalName(o, wbFolder, i + 1));
      if (isTable) tablesWritten.insert(o.part.name);
      Relationship rel = o.rel;
      rel.target = ownedName;
      rels.push_back(rel);
      if (!o.part.contentType.empty()) overrides.push_back({ownedName, o.part.contentType});
      parts.emplace_back(ownedName, o.part.data);
      if (!o.relsXml.empty()) {
        // Its own relationships point from the same folder, so they stay valid as written.
        std::string relsName = RelsPathOf(ownedName);
        names.Reserve(relsName);
        parts.emplace_back(relsName, o.relsXml);
      }
    }
    if (!rels.empty()) {
      std::string relsName = RelsPathOf(partName);
      names.Reserve(relsName);
      parts.emplace_back(relsName, WriteRels(rels, FolderOf(partName)));
    }
  }

  if (strings.Count() > 0) {
    std::string sst =
        names.Claim(wbFolder.empty() ? "sharedStrings.xml" : wbFolder + "/sharedStrings.xml");
    parts.emplace_back(sst, strings.Xml());
    overrides.push_back({sst, kCtSharedStrings});
    wbRels.push_back(Relationship{"rIdSst", relBase + "sharedStrings", sst, false});
  }

  // A book made from nothing still needs styles.
  bool hasStyles = false;
  for (const Relationship& r : wbRels) hasStyles = hasStyles || RelKind(r.type) == "styles";
  if (!hasStyles) {
    std::string styles = names.Claim(wbFolder.empty() ? "styles.xml" : wbFolder + "/styles.xml");
    parts.emplace_back(styles, kMinimalStyles);
    overrides.push_back({styles, kCtStyles});
    wbRels.push_back(Relationship{"rIdStyles", relBase + "styles", styles, false});
  }

  std::string wbType = kCtWorkbook;
  std::vector<std::pair<std::string, std::string>> defaults =
      extras ? extras->defaults : std::vector<std::pair<std::string, std::string>>{};
  auto hasDefault = [&](const char* ext) {
    for (const auto& d : defaults)
      if (formula::SameSheetName(d.first, ext)) return true;
    return false;
  };
  if (!hasDefault("rels")) defaults.emplace_back("rels", kCtRels);
  if (!hasDefault("xml")) defaults.emplace_back("xml", "application/xml");
  if (extras && !extras->workbookContentType.empty()) wbType = extras->workbookContentType;
  overrides.insert(overrides.begin(), Override{workbookPart, wbType});
  if (extras)
    for (const KeptPart& k : extras->parts)
      if (!k.contentType.empty()) overrides.push_back({k.name, k.contentType});

  zip.Add("[Content_Types].xml", ContentTypesXml(defaults, overrides));
  bool keptRootRels = false;
  if (extras)
    for (const KeptPart& k : extras->parts) keptRootRels = keptRootRels || k.name == "_rels/.rels";
  if (!keptRootRels)
    zip.Add("_rels/.rels",
            WriteRels({Relationship{"rId1", relBase + "officeDocument", workbookPart, false}}, ""));
  zip.Add(workbookPart, WorkbookXml(book, extras, sheets, sheetRelIds, sheetIds, hasFormulas));
  zip.Add(RelsPathOf(workbookPart), WriteRels(wbRels, wbFolder));
  for (auto& [name, bytes] : parts) zip.Add(name, std::move(bytes));
  if (extras)
    for (const KeptPart& k : extras->parts) zip.Add(k.name, k.data);
  zip.Close();
}

}  // namespace tally::sheet::xlsx

namespace tally::sheet {

void WriteXlsx(const BookData& book, const std::vector<const SheetData*>& sheets,
               const std::filesystem::path& path) {
  const size_t maxText = MaxCellTextOf(FileFormat::Xlsx).value_or(SIZE_MAX);
  for (const SheetData* s : sheets) {
    if (s->LastRow() > formula::kMaxRowsXlsx || s->LastColumn() > formula::kMaxColumnsXlsx)
      throw Error(errc::kApplicationDefined,
                  path.string() + ": sheet \"" + s->name + "\" is larger than the format allows");
    // A text the applications would cut (one a template brought, never checked on the way in).
    for (const RowData& r : s->rows)
      for (const Cell& c : r.cells)
        if (c.kind == CellKind::Text && c.text.size() > maxText &&
            Utf16Units(c.text.str()) > maxText)
          throw ContentError(
              path.string(), s->name, r.index, c.column,
              "text longer than the " + std::to_string(maxText) + " characters a cell holds");
  }
  xlsx::ZipWriter zip(path);
  xlsx::WriteXlsxPackage(book, sheets, zip);
}

}  // namespace tally::sheet
