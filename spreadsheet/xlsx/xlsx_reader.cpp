// Reading an .xlsx package into the model. Parts the model does not hold are kept as read.

#include <charconv>
#include <cstring>
#include <iostream>
#include <map>
#include <new>
#include <pugixml.hpp>
#include <set>
#include <unordered_map>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/formula/shift.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/xlsx/drawing_prefixes.h"
#include "spreadsheet/xlsx/package.h"
#include "spreadsheet/xlsx/shared_string_table.h"
#include "spreadsheet/xlsx/sheet_part.h"
#include "spreadsheet/xlsx/xlsx_extras.h"
#include "spreadsheet/xlsx/xml_nodes.h"
#include "spreadsheet/xlsx/xml_out.h"
#include "spreadsheet/xlsx/zip_archive.h"

namespace tally::sheet::xlsx {
namespace {

void ParseXml(pugi::xml_document& doc, std::string& bytes, const std::string& label) {
  // DTD entities are never expanded (pugixml has no such feature), so entity bombs stay small.
  auto result = doc.load_buffer_inplace(bytes.data(), bytes.size(),
                                        pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result)
    Fail(label,
         "damaged XML at byte " + std::to_string(result.offset) + ": " + result.description());
  if (!doc.document_element()) Fail(label, "the XML has no root element");
}

struct Package {
  std::string label;
  std::vector<ZipEntry> entries;
  std::unordered_map<std::string, size_t> byName;
  // Part names are case-insensitive in OPC: the first entry of each lowered name.
  std::unordered_map<std::string, size_t> byLoweredName;
  std::set<std::string> consumed;  // parts rebuilt or owned, not kept as they are

  // The entry, inflated; nullptr when the package has none of that name.
  ZipEntry* Find(const std::string& name) {
    ZipEntry* e = FindPacked(name);
    if (e) Inflate(*e);
    return e;
  }
  // The same, left packed: worksheets are inflated as they are parsed, never whole.
  ZipEntry* FindPacked(const std::string& name) {
    auto it = byName.find(name);
    if (it != byName.end()) return &entries[it->second];
    it = byLoweredName.find(Lowered(name));
    return it == byLoweredName.end() ? nullptr : &entries[it->second];
  }
};

}  // namespace

std::unique_ptr<BookData> ReadXlsxPackage(std::vector<ZipEntry> entries, const std::string& label) {
  Package pkg;
  pkg.label = label;
  pkg.entries = std::move(entries);
  for (size_t i = 0; i < pkg.entries.size(); ++i) {
    if (!pkg.byName.emplace(pkg.entries[i].name, i).second)
      Fail(label, "damaged package: two entries are named " + pkg.entries[i].name +
                      ", so which one is meant cannot be told");
    pkg.byLoweredName.emplace(Lowered(pkg.entries[i].name), i);
  }

  auto book = std::make_unique<BookData>();
  book->format = FileFormat::Xlsx;
  for (const ZipEntry& e : pkg.entries) {
    if (!e.nameWithNul.empty()) {
      std::string shown;
      for (char c : e.nameWithNul) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
      book->warnings.push_back(label + ": zip entry '" + shown +
                               "' holds a NUL byte in its name and is read as " + e.name);
    }
    if (!e.renamedFrom.empty())
      book->warnings.push_back(label + ": zip entry '" + e.renamedFrom + "' is read as " + e.name +
                               ": a part name may not be absolute or climb out of the package");
  }
  auto extras = std::make_unique<BookExtras>();

  // Content types.
  ZipEntry* types = pkg.Find("[Content_Types].xml");
  if (!types) {
    throw OpenError(OpenStatus::NotAWorkbook,
                    label + ": not a workbook: the zip holds no [Content_Types].xml");
  }
  std::map<std::string, std::string> overrides;
  {
    std::string bytes = types->data;
    pugi::xml_document doc;
    ParseXml(doc, bytes, label + ": [Content_Types].xml");
    for (pugi::xml_node n : doc.document_element().children()) {
      if (LocalName(n) == "Default")
        extras->defaults.emplace_back(n.attribute("Extension").value(),
                                      n.attribute("ContentType").value());
      else if (LocalName(n) == "Override") {
        std::string part = n.attribute("PartName").value();
        if (!part.empty() && part[0] == '/') part.erase(0, 1);
        overrides[part] = n.attribute("ContentType").value();
      }
    }
    pkg.consumed.insert(types->name);
  }
  auto contentTypeOf = [&](const std::string& part) {
    auto it = overrides.find(part);
    return it == overrides.end() ? std::string() : it->second;
  };

  // The workbook part.
  const std::string defaultPart = "xl/workbook.xml";
  std::string workbookPart = defaultPart;
  if (ZipEntry* root = pkg.Find("_rels/.rels")) {
    // Other readers open a package whose root relationships are damaged by the usual part
    // names; so does this one, saying so, and writes the relationships anew.
    try {
      for (const Relationship& r : ParseRels(root->data, "", "_rels/.rels"))
        if (RelKind(r.type) == "officeDocument" && !r.external) workbookPart = r.target;
    } catch (const Error& e) {
      std::cerr << "warning: " << label << ": " << e.Description() << "; reading " << defaultPart
                << "\n";
      pkg.consumed.insert(root->name);
    }
    if (workbookPart != defaultPart && !pkg.Find(workbookPart) && pkg.Find(defaultPart)) {
      std::cerr << "warning: " << label << ": _rels/.rels names the missing part " << workbookPart
                << "; reading " << defaultPart << "\n";
      workbookPart = defaultPart;
      pkg.consumed.insert(root->name);
    }
  }
  ZipEntry* wbEntry = pkg.Find(workbookPart);
  if (!wbEntry) {
    throw OpenError(OpenStatus::NotAWorkbook,
                    label + ": not a spreadsheet: the package has no workbook part " + workbookPart,
                    workbookPart);
  }
  workbookPart = wbEntry->name;
  extras->workbookPart = workbookPart;
  extras->workbookXml = wbEntry->data;
  extras->workbookContentType = contentTypeOf(workbookPart);
  pkg.consumed.insert(workbookPart);

  std::vector<Relationship> wbRels;
  std::string wbRelsPath = RelsPathOf(workbookPart);
  if (ZipEntry* rels = pkg.Find(wbRelsPath)) {
    wbRels = ParseRels(rels->data, FolderOf(workbookPart), label + ": " + wbRelsPath);
    pkg.consumed.insert(rels->name);
  }

  // Shared strings.
  SharedStringTable strings;
  for (const Relationship& r : wbRels) {
    std::string_view kind = RelKind(r.type);
    if (kind == "sharedStrings" && !r.external) {
      if (ZipEntry* e = pkg.FindPacked(r.target)) {
        SharedStringsReader reader(label + ": " + e->name, extras->richText);
        InflateChunks(*e, [&](std::string_view piece) { reader.Feed(piece); });
        strings = reader.Finish();
        pkg.consumed.insert(e->name);
        std::string().swap(e->data);
      }
    } else if (kind == "calcChain") {
      // Dropped: the application rebuilds it.
      if (ZipEntry* e = pkg.FindPacked(r.target)) pkg.consumed.insert(e->name);
    } else if (kind != "worksheet" && kind != "chartsheet" && kind != "dialogsheet" &&
               kind != "macrosheet") {
      if (kind == "styles" && !r.external) extras->stylesPart = r.target;
      extras->workbookRels.push_back(r);
    }
  }

  // The workbook's own XML: sheets, names, views.
  std::string wbBytes = extras->workbookXml;
  pugi::xml_document wb;
  ParseXml(wb, wbBytes, label + ": " + workbookPart);
  pugi::xml_node wbRoot = wb.document_element();
  if (pugi::xml_node pr = Child(wbRoot, "workbookPr")) {
    std::string_view v = pr.attribute("date1904").value();
    book->date1904 = v == "1" || v == "true";
  }
  if (pugi::xml_node calc = Child(wbRoot, "calcPr")) {
    std::string_view v = calc.attribute("fullCalcOnLoad").value();
    book->calculateOnOpen = v == "1" || v == "true";
  }
  if (pugi::xml_node views = Child(wbRoot, "bookViews"))
    if (pugi::xml_node view = Child(views, "workbookView")) {
      book->activeSheet = view.attribute("activeTab").as_int(0);
      book->firstVisibleTab = view.attribute("firstSheet").as_int(0);
    }
  pugi::xml_node sheets = Child(wbRoot, "sheets");
  if (!sheets) Fail(label + ": " + workbookPart, "the workbook lists no sheets");
  std::set<std::string> sheetNamesSeen;
  for (pugi::xml_node s : sheets.children()) {
    if (LocalName(s) != "sheet") continue;
    std::string name = s.attribute("name").value();
    std::string rid;
    for (pugi::xml_attribute a : s.attributes()) {
      std::string_view an = a.name();
      if (an.size() >= 3 && an.substr(an.size() - 3) == ":id") rid = a.value();
    }
    const Relationship* rel = nullptr;
    for (const Relationship& r : wbRels)
      if (r.id == rid) rel = &r;
    std::string sheetLabel = label + ": sheet \"" + name + "\"";
    if (name.empty()) Fail(label + ": " + workbookPart, "a sheet has no name");
    if (!rel || rel->external) Fail(sheetLabel, "its part is missing from the workbook's list");
    ZipEntry* part = pkg.FindPacked(rel->target);
    if (!part) Fail(sheetLabel, "its part " + rel->target + " is missing from the package");
    if (pkg.consumed.count(part->name)) Fail(sheetLabel, "its part is used twice");
    pkg.consumed.insert(part->name);

    auto sheet = std::make_unique<SheetData>();
    sheet->name = name;
    std::string_view state = s.attribute("state").value();
    sheet->visibility = state == "hidden"       ? Visibility::Hidden
                        : state == "veryHidden" ? Visibility::VeryHidden
                                                : Visibility::Visible;
    auto sx = std::make_unique<SheetExtras>();
    sx->sheetId = s.attribute("sheetId").as_int(0);

    // The sheet's relationships: parts only it uses travel with it.
    std::string relsPath = RelsPathOf(part->name);
    if (ZipEntry* rels = pkg.Find(relsPath)) {
      pkg.consumed.insert(rels->name);
      for (Relationship& r : ParseRels(rels->data, FolderOf(part->name), label + ": " + relsPath)) {
        std::string_view kind = RelKind(r.type);
        bool ownable = kind == "drawing" || kind == "vmlDrawing" || kind == "comments" ||
                       kind == "printerSettings" || kind == "table" || kind == "threadedComment";
        ZipEntry* target = r.external ? nullptr : pkg.FindPacked(r.target);
        if (ownable && target && !pkg.consumed.count(target->name)) {
          Inflate(*target);
          OwnedPart owned;
          owned.rel = r;
          owned.part.name = target->name;
          owned.part.contentType = contentTypeOf(target->name);
          owned.part.data = kind == "drawing"
                                ? WithConventionalDrawingPrefixes(std::move(target->data))
                                : std::move(target->data);
          pkg.consumed.insert(target->name);
          std::string subRels = RelsPathOf(target->name);
          if (ZipEntry* sr = pkg.Find(subRels)) {
            owned.relsXml = sr->data;
            owned.relsDir = FolderOf(target->name);
            pkg.consumed.insert(sr->name);
          }
          sx->owned.push_back(std::move(owned));
        } else {
          sx->rels.push_back(std::move(r));
        }
      }
    }

    std::string_view relKind = RelKind(rel->type);
    if (relKind != "worksheet") {
      sx->opaque = true;
      sx->opaqueType = rel->type;
      sx->opaquePart.name = part->name;
      sx->opaquePart.contentType = contentTypeOf(part->name);
      Inflate(*part);
      sx->opaquePart.data = std::move(part->data);
    } else {
      SharedStringsView view{&strings};
      ParseSheetPart(*part, label + ": " + part->name, view, *sheet, *sx);
      std::string().swap(part->data);
    }
    sheet->extras = ClonePtr<FormatExtras>(std::move(sx));
    book->sheets.push_back(std::move(sheet));
  }
  if (book->sheets.empty()) Fail(label + ": " + workbookPart, "the workbook lists no sheets");
  const int32_t sheetCount = static_cast<int32_t>(book->sheets.size());
  if (book->activeSheet < 0 || book->activeSheet >= sheetCount) book->activeSheet = 0;
  if (book->firstVisibleTab < 0 || book->firstVisibleTab >= sheetCount) book->firstVisibleTab = 0;

  // Defined names: print areas and titles go to the sheets' page setup.
  if (pugi::xml_node names = Child(wbRoot, "definedNames")) {
    for (pugi::xml_node n : names.children()) {
      if (LocalName(n) != "definedName") continue;
      DefinedName d;
      d.name = n.attribute("name").value();
      d.localSheet = n.attribute("localSheetId") ? n.attribute("localSheetId").as_int(-1) : -1;
      d.formula = n.text().get();
      d.hidden = n.attribute("hidden").as_bool(false);
      d.comment = n.attribute("comment").value();
      if (d.localSheet >= sheetCount) d.localSheet = -1;
      if (d.localSheet >= 0 && ApplyPrintName(d, *book->sheets[d.localSheet])) continue;
      book->names.push_back(std::move(d));
    }
  }

  // Everything else is kept as it was.
  for (ZipEntry& e : pkg.entries) {
    if (pkg.consumed.count(e.name)) continue;
    Inflate(e);
    extras->parts.push_back(KeptPart{e.name, contentTypeOf(e.name), std::move(e.data)});
  }
  book->extras = ClonePtr<FormatExtras>(std::move(extras));
  return book;
}

std::unique_ptr<BookData> ReadXlsxBuffer(const std::string& bytes, const std::string& label) {
  return ReadXlsxPackage(OpenZipBuffer(bytes, label), label);
}

}  // namespace tally::sheet::xlsx

namespace tally::sheet {

std::unique_ptr<BookData> ReadXlsx(const std::filesystem::path& path) {
  try {
    return xlsx::ReadXlsxPackage(xlsx::OpenZip(path), path.string());
  } catch (const std::bad_alloc&) {
    throw OpenError(OpenStatus::OutOfMemory, path.string() + ": out of memory reading the workbook",
                    {}, errc::kOutOfMemory);
  }
}

}  // namespace tally::sheet
