#include "spreadsheet/xlsx/sheet_notes.h"

#include <algorithm>
#include <optional>
#include <pugixml.hpp>
#include <vector>

#include "spreadsheet/xlsx/sqref.h"
#include "spreadsheet/xlsx/xml_nodes.h"

namespace tally::sheet::xlsx {
namespace {

// For a const sheet, const parts: FindOwned picks the matching overload.
template <class Sheet>
auto* Comments(Sheet& s) {
  return s.FindOwned("comments", "");
}
template <class Sheet>
auto* Shapes(Sheet& s) {
  return s.FindOwned("vmlDrawing", "legacyDrawing");
}

pugi::xml_node ListOf(const pugi::xml_document& doc) {
  return Child(doc.document_element(), "commentList");
}

bool CommentAt(const pugi::xml_node& c, Area* at) {
  Sqref s = ParseSqref(c.attribute("ref").value());
  if (s.areas.empty()) return false;
  *at = s.areas.front();
  return true;
}

// Note shapes of a legacy drawing with their cell (1-based).
struct NoteShape {
  pugi::xml_node shape, row, column;
  int32_t Row() const { return row.text().as_int(-1) + 1; }
  int32_t Column() const { return column.text().as_int(-1) + 1; }
};

std::vector<NoteShape> NoteShapes(const pugi::xml_document& doc) {
  std::vector<NoteShape> out;
  for (pugi::xml_node shape : doc.document_element().children()) {
    if (LocalName(shape) != "shape") continue;
    pugi::xml_node data = Child(shape, "ClientData");
    if (!data || std::string_view(data.attribute("ObjectType").value()) != "Note") continue;
    NoteShape n{shape, Child(data, "Row"), Child(data, "Column")};
    if (n.row && n.column) out.push_back(n);
  }
  return out;
}

// Removes the comments and note shapes whose cell `drop` says goes.
template <class Drop>
void Filter(OwnedPart* comments, OwnedPart* shapes, const Drop& drop) {
  if (comments) {
    pugi::xml_document doc;
    if (LoadXml(doc, comments->part.data)) {
      bool changed = false;
      if (pugi::xml_node list = ListOf(doc))
        for (pugi::xml_node c = list.first_child(); c;) {
          pugi::xml_node next = c.next_sibling();
          Area at;
          if (CommentAt(c, &at) && drop(at.firstRow, at.firstColumn)) {
            list.remove_child(c);
            changed = true;
          }
          c = next;
        }
      if (changed) comments->part.data = SaveXml(doc);
    }
  }
  if (shapes) {
    pugi::xml_document doc;
    if (LoadXml(doc, shapes->part.data)) {
      bool changed = false;
      for (const NoteShape& n : NoteShapes(doc))
        if (drop(n.Row(), n.Column())) {
          n.shape.parent().remove_child(n.shape);
          changed = true;
        }
      if (changed) shapes->part.data = SaveXml(doc);
    }
  }
}

// The kept <legacyDrawing> element pointing at relId (the capture's one when it has it).
std::string LegacyElement(const SheetExtras& capture, const std::string& relId) {
  for (const auto& [order, xml] : capture.kept) {
    pugi::xml_document doc;
    if (!LoadXml(doc, xml) || LocalName(doc.document_element()) != "legacyDrawing") continue;
    for (pugi::xml_attribute a : doc.document_element().attributes())
      if (LocalName(a.name()) == "id") a.set_value(relId.c_str());
    return PrintNode(doc.document_element());
  }
  return "<legacyDrawing r:id=\"" + relId + "\"/>";
}

// The captured comments, moved, at the end of the sheet's list. The part grows with every
// pasted block, so it is only parsed as a whole when an author has to be added.
void AppendComments(OwnedPart& part, const pugi::xml_document& from, int32_t rows,
                    int32_t columns) {
  std::vector<std::string> fromNames;
  if (pugi::xml_node fa = Child(from.document_element(), "authors"))
    for (pugi::xml_node a : fa.children())
      if (LocalName(a) == "author") fromNames.emplace_back(a.text().get());
  std::string& text = part.part.data;
  size_t name = text.find("commentList");
  size_t open = name == std::string::npos ? name : text.rfind('<', name);
  size_t close = text.rfind("commentList>");
  size_t closeAt = close == std::string::npos ? close : text.rfind('<', close);
  bool fast = open != std::string::npos && closeAt != std::string::npos && closeAt > open &&
              text[closeAt + 1] == '/';
  std::vector<std::string> names;
  if (fast) {
    // What stands before the list is the root's start and the authors: read as far as it goes.
    pugi::xml_document head;
    head.load_buffer(text.data(), open, pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (pugi::xml_node authors = Child(head.document_element(), "authors"))
      for (pugi::xml_node a : authors.children())
        if (LocalName(a) == "author") names.emplace_back(a.text().get());
  }
  auto authorOf = [&](const pugi::xml_node& c) -> long {
    size_t id = c.attribute("authorId").as_uint(0);
    if (id >= fromNames.size()) return -1;
    auto it = std::find(names.begin(), names.end(), fromNames[id]);
    return it == names.end() ? -2 : static_cast<long>(it - names.begin());
  };
  for (pugi::xml_node c : ListOf(from).children())
    if (LocalName(c) == "comment" && authorOf(c) == -2) fast = false;
  auto moved = [&](pugi::xml_node added, long author) {
    Area at;
    if (!CommentAt(added, &at)) return;
    Sqref s;
    s.areas.push_back(
        {at.firstRow + rows, at.firstColumn + columns, at.lastRow + rows, at.lastColumn + columns});
    added.attribute("ref").set_value(RenderSqref(s).c_str());
    if (author >= 0) added.attribute("authorId").set_value(author);
  };
  if (fast) {
    pugi::xml_document scratch;
    std::string out;
    for (pugi::xml_node c : ListOf(from).children()) {
      if (LocalName(c) != "comment") continue;
      pugi::xml_node added = scratch.append_copy(c);
      moved(added, authorOf(c));
      out += PrintNode(added);
    }
    text.insert(closeAt, out);
    return;
  }
  pugi::xml_document doc;
  if (!LoadXml(doc, text)) return;
  pugi::xml_node root = doc.document_element();
  pugi::xml_node authors = Child(root, "authors");
  if (!authors) authors = root.prepend_child("authors");
  pugi::xml_node list = ListOf(doc);
  if (!list) list = root.append_child("commentList");
  names.clear();
  for (pugi::xml_node a : authors.children())
    if (LocalName(a) == "author") names.emplace_back(a.text().get());
  pugi::xml_node authorLike = Child(Child(from.document_element(), "authors"), "author");
  for (pugi::xml_node c : ListOf(from).children()) {
    if (LocalName(c) != "comment") continue;
    long author = authorOf(c);
    if (author == -2) {
      size_t id = c.attribute("authorId").as_uint(0);
      pugi::xml_node a = authors.append_child(authorLike ? authorLike.name() : "author");
      a.text().set(fromNames[id].c_str());
      names.push_back(fromNames[id]);
      author = static_cast<long>(names.size()) - 1;
    }
    moved(list.append_copy(c), author);
  }
  if (pugi::xml_attribute count = authors.attribute("count")) count = names.size();
  text = SaveXml(doc);
}

}  // namespace

void CaptureNotes(const SheetExtras& sheet, const Area& area, SheetExtras& capture) {
  const OwnedPart* comments = Comments(sheet);
  if (!comments) return;
  OwnedPart c = *comments;
  const OwnedPart* shapes = Shapes(sheet);
  std::optional<OwnedPart> v;
  pugi::xml_document shapesDoc;
  // A drawing that is no XML cannot be filtered to the area: its shapes stay behind.
  if (shapes && LoadXml(shapesDoc, shapes->part.data)) v = *shapes;
  auto outside = [&](int32_t row, int32_t column) { return !Contains(area, row, column); };
  Filter(&c, v ? &*v : nullptr, outside);
  pugi::xml_document doc;
  if (!LoadXml(doc, c.part.data) || !ListOf(doc) || !ListOf(doc).first_child()) return;
  capture.owned.push_back(std::move(c));
  if (v) {
    capture.owned.push_back(std::move(*v));
    for (const auto& kept : sheet.kept)
      if (kept.second.find("legacyDrawing ") != std::string::npos &&
          kept.second.find("legacyDrawingHF") == std::string::npos)
        capture.kept.push_back(kept);
  }
}

void ClearNotes(SheetExtras& sheet, const Area& area) {
  OwnedPart* comments = Comments(sheet);
  if (!comments || !AnyRefInside(comments->part.data, area)) return;
  Filter(comments, Shapes(sheet),
         [&](int32_t row, int32_t column) { return Contains(area, row, column); });
}

void PasteNotes(SheetExtras& sheet, const SheetExtras& capture, int32_t rows, int32_t columns) {
  const OwnedPart* fromComments = Comments(capture);
  if (!fromComments) return;
  pugi::xml_document from;
  if (!LoadXml(from, fromComments->part.data) || !ListOf(from)) return;

  // A sheet without notes gets the parts, emptied, before the notes go in.
  if (!Comments(sheet)) {
    OwnedPart c = *fromComments;
    c.rel.id = sheet.NewRelId();
    pugi::xml_document doc;
    LoadXml(doc, c.part.data);
    pugi::xml_node list = ListOf(doc);
    while (list.first_child()) list.remove_child(list.first_child());
    c.part.data = SaveXml(doc);
    sheet.owned.push_back(std::move(c));
  }
  const OwnedPart* fromShapes = Shapes(capture);
  if (fromShapes && !Shapes(sheet)) {
    OwnedPart v = *fromShapes;
    v.rel.id = sheet.NewRelId();
    pugi::xml_document doc;
    if (LoadXml(doc, v.part.data)) {
      for (const NoteShape& n : NoteShapes(doc)) n.shape.parent().remove_child(n.shape);
      v.part.data = SaveXml(doc);
    }
    sheet.kept.emplace_back(WorksheetElementOrder("legacyDrawing"),
                            LegacyElement(capture, v.rel.id));
    sheet.owned.push_back(std::move(v));
  }

  AppendComments(*Comments(sheet), from, rows, columns);
  OwnedPart* shapes = Shapes(sheet);
  if (!fromShapes || !shapes) return;
  pugi::xml_document vFrom;
  if (!LoadXml(vFrom, fromShapes->part.data)) return;
  std::string& text = shapes->part.data;
  long next =
      shapes->lastShapeId ? shapes->lastShapeId : std::max(1024L, MaxNumberAfter(text, "_x0000_s"));
  std::string added;
  for (const NoteShape& n : NoteShapes(vFrom)) {
    std::string id = "_x0000_s" + std::to_string(++next);
    if (pugi::xml_attribute a = n.shape.attribute("id")) a.set_value(id.c_str());
    if (pugi::xml_attribute a = n.shape.attribute("o:spid")) a.set_value(id.c_str());
    pugi::xml_node data = Child(n.shape, "ClientData");
    n.row.text().set(n.row.text().as_int(0) + rows);
    n.column.text().set(n.column.text().as_int(0) + columns);
    if (pugi::xml_node anchor = Child(data, "Anchor")) {
      // LeftColumn, LeftOffset, TopRow, TopOffset, RightColumn, RightOffset, BottomRow, ...
      std::vector<std::string> fields;
      std::stringstream ss(anchor.text().get());
      std::string f;
      while (std::getline(ss, f, ',')) fields.push_back(f);
      if (fields.size() == 8) {
        auto add = [&](int i, int32_t by) {
          fields[i] = (i ? " " : "") + std::to_string(std::atoi(fields[i].c_str()) + by);
        };
        for (int i : {0, 4}) add(i, columns);
        for (int i : {2, 6}) add(i, rows);
        std::string t;
        for (size_t i = 0; i < fields.size(); ++i) t += (i ? "," : "") + fields[i];
        anchor.text().set(t.c_str());
      }
    }
    added += PrintNode(n.shape);
  }
  if (AppendToRoot(text, added)) shapes->lastShapeId = next;
}

}  // namespace tally::sheet::xlsx
