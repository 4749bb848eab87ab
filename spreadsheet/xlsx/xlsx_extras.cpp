// Kept pieces of a worksheet follow row inserts and deletes: ranges of conditional formats,
// validations, hyperlinks and filters, drawing anchors, comments and their shapes.

#include "spreadsheet/xlsx/xlsx_extras.h"
#include "spreadsheet/xlsx/xml_nodes.h"

#include <algorithm>
#include <cstdlib>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_set>
#include <utility>

#include "automation/error.h"
#include "spreadsheet/formula/shift.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/xlsx/package.h"
#include "spreadsheet/xlsx/ranged_rules.h"
#include "spreadsheet/xlsx/sheet_drawing.h"
#include "spreadsheet/xlsx/sqref.h"

namespace tally::sheet::xlsx {
namespace {

using formula::RowEdit;

// "A1:B5 D7" after the edit; deleted pieces leave the list.
std::string ShiftSqref(std::string_view sqref, const RowEdit& e) {
  // An empty result tells callers that no piece is left, which they take as the cells being
  // deleted. An empty input gives the same answer.
  std::string out;
  EachSqrefPiece(sqref, [&](std::string_view piece) {
    RangeKind kind;
    Area a;
    try {
      a = ParseAddress(piece, &kind, formula::kMaxRowsXlsx, formula::kMaxColumnsXlsx);
    } catch (const Error&) {
      if (!out.empty()) out += ' ';
      out += piece;
      return true;
    }
    // Whole columns have no row bounds for a row edit to move.
    if (kind == RangeKind::Columns) {
      if (!out.empty()) out += ' ';
      out += piece;
      return true;
    }
    auto moved = formula::ShiftArea(a, e);
    if (!moved) return true;
    if (!out.empty()) out += ' ';
    // Moved pieces are written afresh, so "$B$7" comes out without its dollar signs.
    out += RenderArea(*moved);
    return true;
  });
  return out;
}

// sqref / ref attributes anywhere in a kept element; false when a piece is wholly gone.
// Ranges sit at most two levels down (dataValidations/dataValidation@sqref); deeper nesting
// is left alone, which also bounds the recursion on hostile files.
bool ShiftAreasIn(pugi::xml_node node, const RowEdit& e, int depth = 0) {
  // Reports only on this node's own attributes. Children that lost their cells are dealt with in
  // the loop below, while the top element cannot remove itself and leaves that to the caller.
  bool keep = true;
  for (pugi::xml_attribute a : node.attributes()) {
    std::string_view n = LocalName(a.name());
    if (n != "sqref" && n != "ref") continue;
    std::string moved = ShiftSqref(a.value(), e);
    if (moved.empty()) keep = false;
    a = moved.c_str();
  }
  for (pugi::xml_node child = node.first_child(); child;) {
    // The sibling is fetched first because remove_child destroys the node it would be read from.
    pugi::xml_node next = child.next_sibling();
    if (depth < 2 && child.type() == pugi::node_element && !ShiftAreasIn(child, e, depth + 1)) {
      // A rule, validation or link whose cells were all deleted goes with them.
      std::string_view n = LocalName(child.name());
      if (n == "dataValidation" || n == "hyperlink" || n == "conditionalFormatting" ||
          n == "protectedRange" || n == "ignoredError")
        node.remove_child(child);
    }
    child = next;
  }
  return keep;
}

void ShiftKept(std::vector<std::pair<int, std::string>>& kept, const RowEdit& e) {
  ShiftRules(kept, e);
  std::vector<std::pair<int, std::string>> out;
  // The list is rebuilt in its old order, and text that does not parse is carried over unchanged.
  // Moving strings out of kept is fine since the swap at the end replaces it.
  for (auto& [order, xml] : kept) {
    pugi::xml_document doc;
    if (!LoadXml(doc, xml)) {
      out.emplace_back(order, std::move(xml));
      continue;
    }
    pugi::xml_node el = doc.document_element();
    std::string_view local = LocalName(el.name());
    if (local == "conditionalFormatting" || local == "dataValidations") {
      out.emplace_back(order, std::move(xml));  // moved with their formulas above
      continue;
    }
    bool keep = ShiftAreasIn(el, e);
    // A filter whose range was deleted goes whole, and so does a hyperlinks element left without
    // children. Other elements stay.
    if (!keep && local == "autoFilter") continue;
    if (local == "hyperlinks" && !el.first_child()) continue;
    UpdateCount(el);
    out.emplace_back(order, PrintNode(el));
  }
  kept.swap(out);
}

// Notes (<commentList><comment ref>) and threaded comments (<threadedComment ref> right under
// the root) follow their cells; those in deleted rows go.
void ShiftComments(std::string& xml, const RowEdit& e) {
  // Text that does not parse is left as it is. The result is saved back only if a comment moved or
  // went, so an edit below the last comment does not rewrite the part.
  pugi::xml_document doc;
  if (!LoadXml(doc, xml)) return;
  bool changed = false;
  const bool threaded = LocalName(doc.document_element().name()) == "ThreadedComments";
  std::vector<pugi::xml_node> lists;
  // Threaded comments have no list element around them, so the root itself serves as the list.
  if (threaded) lists.push_back(doc.document_element());
  for (pugi::xml_node list : doc.document_element().children())
    if (LocalName(list.name()) == "commentList") lists.push_back(list);
  for (pugi::xml_node list : lists) {
    for (pugi::xml_node c = list.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      if (pugi::xml_attribute ref = c.attribute("ref")) {
        std::string moved = ShiftSqref(ref.value(), e);
        // Here an empty result means the comment's cell is gone. Comments without a ref attribute
        // are passed over.
        if (moved.empty()) {
          list.remove_child(c);
          changed = true;
        } else if (moved != ref.value()) {
          ref = moved.c_str();
          changed = true;
        }
      }
      c = next;
    }
  }
  if (changed) xml = SaveXml(doc);
}

int32_t ToRow(const std::string& text) {
  // strtoll skips the blank that often precedes a field and gives 0 for text that is no number.
  // The clamp keeps the value a 0-based row, so adding 1 still gives a row within the sheet.
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(v, 0, formula::kMaxRowsXlsx - 1));
}

// Rows inside one legacy shape's text: <x:Row> (0-based) and the row fields of <x:Anchor>.
// False when the shape's note stood in deleted rows.
bool ShiftShape(std::string& shape, const RowEdit& e) {
  bool gone = false;
  // The shape text counts rows from 0 and ShiftRow from 1, hence the steps up and down. A deleted
  // row becomes the 0-based form of the edit's first row: with the edit at row 5 that is 4.
  auto moveRow0 = [&](int32_t row0) -> int32_t {
    auto moved = formula::ShiftRow(row0 + 1, e);
    if (!moved) {
      gone = true;
      return e.at - 1;
    }
    return *moved - 1;
  };
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t open = shape.find("<x:Row>", pos);
    size_t anchor = shape.find("<x:Anchor>", pos);
    // npos is the largest value, so min picks whichever tag comes first and gives npos only when
    // neither is left.
    size_t next = std::min(open, anchor);
    if (next == std::string::npos) break;
    bool isRow = next == open;
    // The lengths of "<x:Row>" and "<x:Anchor>", which puts start on the first character of the
    // value.
    size_t start = next + (isRow ? 7 : 10);
    size_t end = shape.find('<', start);
    if (end == std::string::npos) break;
    std::string value = shape.substr(start, end - start);
    std::string replaced = value;
    if (isRow) {
      replaced = std::to_string(moveRow0(ToRow(value)));
    } else {
      std::vector<std::string> fields;
      std::stringstream ss(value);
      std::string f;
      while (std::getline(ss, f, ',')) fields.push_back(f);
      // An anchor holds column, offset, row, offset for the top left corner and again for the
      // bottom right, so rows are fields 2 and 6. In "1, 15, 4, 2, 3, 31, 8, 1" only the 4 and the
      // 8 move. An anchor with another number of fields is kept as written.
      if (fields.size() == 8) {
        bool before = gone;
        for (int i : {2, 6}) fields[i] = " " + std::to_string(moveRow0(ToRow(fields[i])));
        gone = before;  // the note's cell decides, not where its box is drawn
        replaced.clear();
        for (size_t i = 0; i < fields.size(); ++i) replaced += (i ? "," : "") + fields[i];
      }
    }
    // Copies everything up to and including the opening tag. pos then rests on the closing tag,
    // which goes out with the next stretch.
    out += shape.substr(pos, start - pos);
    out += replaced;
    pos = end;
  }
  out += shape.substr(pos);
  shape.swap(out);
  return !gone;
}

// Legacy comment shapes follow their cells; a shape whose cell was deleted goes with it.
// Prefixes differ between writers, so names are matched by their local part; drawings that
// are no XML (old writers leave <br> open) fall back to the usual x: prefix in the text.
void ShiftVml(std::string& xml, const RowEdit& e) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) {
    std::string out;
    size_t pos = 0;
    while (true) {
      // The blank after the name keeps "<v:shapetype" from matching.
      size_t begin = xml.find("<v:shape ", pos);
      if (begin == std::string::npos) break;
      size_t close = xml.find("</v:shape>", begin);
      if (close == std::string::npos) break;
      close += 10;
      std::string shape = xml.substr(begin, close - begin);
      out += xml.substr(pos, begin - pos);
      // A dropped shape takes only its own text with it, since the text before it has already been
      // copied.
      if (ShiftShape(shape, e)) out += shape;
      pos = close;
    }
    out += xml.substr(pos);
    xml.swap(out);
    return;
  }
  // Shapes are gathered first and changed afterwards, because removing nodes during the traversal
  // would pull the tree from under the walker.
  struct Collect : pugi::xml_tree_walker {
    std::vector<pugi::xml_node> shapes;
    bool for_each(pugi::xml_node& n) override {
      if (n.type() == pugi::node_element && LocalName(n.name()) == "shape") shapes.push_back(n);
      return true;
    }
  } walker;
  doc.traverse(walker);
  bool changed = false;
  for (pugi::xml_node shape : walker.shapes) {
    pugi::xml_node data;
    for (pugi::xml_node c : shape.children())
      if (LocalName(c.name()) == "ClientData") data = c;
    // A shape without client data is tied to no cell and is left alone.
    if (!data) continue;
    bool gone = false;
    for (pugi::xml_node c : data.children()) {
      std::string_view n = LocalName(c.name());
      if (n == "Row") {
        auto moved = formula::ShiftRow(c.text().as_int(0) + 1, e);
        if (!moved) {
          // Only noted here: the shape owns the nodes this loop is walking, so it is removed after
          // the loop.
          gone = true;
        } else if (*moved - 1 != c.text().as_int(0)) {
          c.text() = *moved - 1;
          changed = true;
        }
      } else if (n == "Anchor") {
        std::string text = c.text().get();
        std::string before = text;
        // ShiftShape looks for an opening tag and a following "<", so the bare text is wrapped to
        // look like one. The result is ignored because an anchor alone never marks a note as gone.
        ShiftShape(text = "<x:Anchor>" + text + "<", e);
        // Takes off the 10 characters of the tag in front and the single "<" behind, 11 in all.
        text = text.substr(10, text.size() - 11);
        if (text != before) {
          c.text() = text.c_str();
          changed = true;
        }
      }
    }
    if (gone) {
      shape.parent().remove_child(shape);
      changed = true;
    }
  }
  if (changed) xml = SaveXml(doc);
}

void ShiftOwned(std::vector<OwnedPart>& owned, const RowEdit& e) {
  // The relationship type decides how a part is moved. Parts of other kinds keep their data
  // unchanged.
  for (OwnedPart& o : owned) {
    std::string_view kind = RelKind(o.rel.type);
    if (kind == "drawing")
      ShiftDrawingAnchors(o.part.data, e);
    else if (kind == "comments" || kind == "threadedComment")
      ShiftComments(o.part.data, e);
    else if (kind == "vmlDrawing")
      ShiftVml(o.part.data, e);
  }
}

}  // namespace

void DropUnusedLinks(SheetExtras& sheet) {
  bool any = false;
  for (const Relationship& r : sheet.rels) any = any || RelKind(r.type) == "hyperlink";
  // Sheets without link relationships skip collecting the ids from the kept elements.
  if (!any) return;
  std::vector<std::string> ids = LinkRelIds(sheet.kept);
  std::unordered_set<std::string> used(ids.begin(), ids.end());
  // Only hyperlink relationships are candidates. Other kinds stay even though their ids are not in
  // the set.
  std::erase_if(sheet.rels, [&](const Relationship& r) {
    return RelKind(r.type) == "hyperlink" && !used.count(r.id);
  });
}

std::unique_ptr<FormatExtras> BookExtras::Clone() const {
  return std::make_unique<BookExtras>(*this);
}

std::optional<uint32_t> BookExtras::DateStyleFor(uint32_t style, DateKind kind) {
  // Each style and kind pair gets one added format, and later calls return the same index. Without
  // this, every date cell written would append another copy. Failures are not remembered and are
  // worked out again.
  auto key = std::make_pair(style, static_cast<int>(kind));
  if (auto it = dateStyles.find(key); it != dateStyles.end()) return it->second;
  auto part = std::find_if(parts.begin(), parts.end(),
                           [&](const KeptPart& p) { return p.name == stylesPart; });
  if (stylesPart.empty() || part == parts.end()) return std::nullopt;
  pugi::xml_document doc;
  if (!doc.load_buffer(part->data.data(), part->data.size())) return std::nullopt;
  pugi::xml_node xfs;
  for (pugi::xml_node n : doc.document_element().children())
    if (LocalName(n.name()) == "cellXfs") xfs = n;
  if (!xfs) return std::nullopt;
  std::vector<pugi::xml_node> list;
  for (pugi::xml_node xf : xfs.children())
    if (LocalName(xf.name()) == "xf") list.push_back(xf);
  // The style is a position among the xf elements, so one past the end has nothing to copy.
  if (style >= list.size()) return std::nullopt;
  // Only General cells take a date format; a template's own formats stay. Some writers
  // (LibreOffice) give General a custom number of its own.
  const int current = list[style].attribute("numFmtId").as_int(0);
  bool general = current == 0;
  for (pugi::xml_node n : doc.document_element().children())
    if (LocalName(n.name()) == "numFmts")
      for (pugi::xml_node f : n.children())
        if (f.attribute("numFmtId").as_int(-1) == current &&
            formula::SameSheetName(f.attribute("formatCode").value(), "General"))
          general = true;
  if (!general) return std::nullopt;
  // These are built-in number formats, so no entry in numFmts has to be added for them.
  const int numFmt = kind == DateKind::Date ? 14 : kind == DateKind::Time ? 21 : 22;
  // The copy keeps font, fill and borders. It goes at the end because cells refer to formats by
  // position, and inserting earlier would shift them.
  pugi::xml_node added = xfs.append_copy(list[style]);
  // pugixml ignores assignment to a missing attribute, so it has to be created first.
  if (!added.attribute("numFmtId")) added.append_attribute("numFmtId");
  added.attribute("numFmtId") = numFmt;
  if (!added.attribute("applyNumberFormat")) added.append_attribute("applyNumberFormat");
  added.attribute("applyNumberFormat") = "1";
  // The list was taken before the append: with 12 formats the count becomes 13 and the new index
  // is 12.
  if (pugi::xml_attribute count = xfs.attribute("count")) count = list.size() + 1;
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  // The styles part is replaced before the index is remembered, so a remembered index has its
  // format in the part.
  part->data = out.str();
  uint32_t index = static_cast<uint32_t>(list.size());
  dateStyles[key] = index;
  return index;
}

std::unique_ptr<FormatExtras> SheetExtras::Clone() const {
  return std::make_unique<SheetExtras>(*this);
}

const OwnedPart* SheetExtras::FindOwned(std::string_view kind, std::string_view element) const {
  std::string id;
  // With an element name, the part is found through the id that the kept element carries.
  // Comparing the order number first avoids parsing the unrelated elements.
  if (!element.empty())
    for (const auto& [order, xml] : kept) {
      if (order != WorksheetElementOrder(element)) continue;
      pugi::xml_document doc;
      if (!LoadXml(doc, xml) || LocalName(doc.document_element().name()) != element) continue;
      for (pugi::xml_attribute a : doc.document_element().attributes())
        if (LocalName(a.name()) == "id") id = a.value();
    }
  for (const OwnedPart& o : owned)
    if (!id.empty() && o.rel.id == id) return &o;
  if (!element.empty()) return nullptr;  // a header's drawing is not the notes' one
  // Without an element name, the first part of the wanted kind is taken.
  for (const OwnedPart& o : owned)
    if (RelKind(o.rel.type) == kind) return &o;
  return nullptr;
}

OwnedPart* SheetExtras::FindOwned(std::string_view kind, std::string_view element) {
  // The object is not const here, so casting the result of the const overload back is allowed.
  return const_cast<OwnedPart*>(std::as_const(*this).FindOwned(kind, element));
}

std::string SheetExtras::NewRelId() {
  // Pastes ask for one id per link: count on from the last one given, against a set of the
  // ids in use that is built again only when the lists grew other than through here.
  if (index.relCount != rels.size() + owned.size()) {
    index.relIds.clear();
    for (const Relationship& r : rels) index.relIds.insert(r.id);
    for (const OwnedPart& o : owned) index.relIds.insert(o.rel.id);
  }
  int32_t n =
      lastRelNumber ? lastRelNumber + 1 : static_cast<int32_t>(rels.size() + owned.size()) + 1;
  while (index.relIds.count("rId" + std::to_string(n))) ++n;
  lastRelNumber = n;
  std::string id = "rId" + std::to_string(n);
  index.relIds.insert(id);
  // The caller adds one relationship or part with it.
  index.relCount = rels.size() + owned.size() + 1;
  return id;
}

void SheetExtras::RowsInserted(int32_t at, int32_t count) {
  RowEdit e{at, count, formula::kMaxRowsXlsx};
  index.Reset();
  captureMemo.Reset();
  ShiftKept(kept, e);
  ShiftOwned(owned, e);
}

void SheetExtras::RowsDeleted(int32_t first, int32_t count) {
  RowEdit e{first, -count, formula::kMaxRowsXlsx};
  index.Reset();
  captureMemo.Reset();
  ShiftKept(kept, e);
  ShiftOwned(owned, e);
  DropUnusedLinks(*this);
}

}  // namespace tally::sheet::xlsx
