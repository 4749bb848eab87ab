#include "spreadsheet/xlsx/sheet_drawing.h"

#include <algorithm>
#include <pugixml.hpp>
#include <set>
#include <vector>

#include "automation/error.h"
#include "spreadsheet/xlsx/package.h"
#include "spreadsheet/xlsx/sqref.h"
#include "spreadsheet/xlsx/xml_nodes.h"

namespace tally::sheet::xlsx {
namespace {

using formula::RowEdit;

// One corner of an anchor: 0-based cell and offset, as the part writes them.
struct Corner {
  pugi::xml_node row, rowOff, col;
  explicit Corner(const pugi::xml_node& n)
      : row(Child(n, "row")), rowOff(Child(n, "rowOff")), col(Child(n, "col")) {}
  bool Valid() const { return row && col; }
  int32_t Row() const { return std::clamp(row.text().as_int(0), 0, formula::kMaxRowsXlsx - 1) + 1; }
  int32_t Column() const {
    return std::clamp(col.text().as_int(0), 0, formula::kMaxColumnsXlsx - 1) + 1;
  }
  long long Offset() const { return rowOff ? rowOff.text().as_llong(0) : 0; }
  void Set(int32_t row1, bool clearOffset) {
    row.text().set(row1 - 1);
    if (clearOffset && rowOff) rowOff.text().set(0);
  }
};

// A point inside row r after the edit: rows from the cut on start at the cut.
void MovePoint(Corner& c, const RowEdit& e) {
  int32_t r = c.Row();
  if (auto moved = formula::ShiftRow(r, e)) {
    if (*moved != r) c.Set(*moved, false);
  } else if (e.count < 0) {
    c.Set(e.at, true);
  } else {
    c.Set(e.maxRows, true);
  }
}

// The bottom edge of an anchor: at the top of row t when its offset is 0, so a row inserted
// right below a picture does not stretch it.
void MoveEdge(Corner& c, int32_t fromRow, const RowEdit& e) {
  int32_t t = c.Row();
  if (c.Offset() != 0 || t <= fromRow) {
    MovePoint(c, e);
    return;
  }
  auto moved = formula::ShiftRow(t - 1, e);
  if (moved)
    c.Set(*moved + 1, false);
  else if (e.count < 0)
    c.Set(e.at, true);
}

bool IsChart(const pugi::xml_node& anchor) {
  for (pugi::xml_node c : anchor.children())
    if (LocalName(c) == "graphicFrame") return true;
  return false;
}

std::string_view Kind(const pugi::xml_node& anchor) {
  return LocalName(anchor);
}

bool IsAnchor(std::string_view kind) {
  return kind == "twoCellAnchor" || kind == "oneCellAnchor" || kind == "absoluteAnchor";
}

// Every element of a subtree, the node itself first. pugixml walks the tree without
// recursion, so a hostile file's deep nesting cannot exhaust the stack.
template <class Fn>
void ForEachElement(pugi::xml_node node, const Fn& fn) {
  struct Walker : pugi::xml_tree_walker {
    const Fn& fn;
    explicit Walker(const Fn& f) : fn(f) {}
    bool for_each(pugi::xml_node& n) override {
      if (n.type() == pugi::node_element) fn(n);
      return true;
    }
  } walker(fn);
  fn(node);
  node.traverse(walker);
}

// Relationship attributes of a shape (r:embed, r:link, r:id) under whatever prefix.
template <class Fn>
void ForEachRelAttribute(pugi::xml_node node, const Fn& fn) {
  ForEachElement(node, [&](pugi::xml_node n) {
    for (pugi::xml_attribute a : n.attributes()) {
      std::string_view name = a.name();
      if (name.find(':') == std::string_view::npos) continue;
      std::string_view l = LocalName(name);
      if (l == "embed" || l == "link" || l == "id") fn(a);
    }
  });
}

template <class Fn>
void ForEachNamed(pugi::xml_node node, std::string_view local, const Fn& fn) {
  ForEachElement(node, [&](pugi::xml_node n) {
    if (LocalName(n) == local) fn(n);
  });
}

std::vector<Relationship> RelsOf(const OwnedPart& p) {
  if (p.relsXml.empty()) return {};
  try {
    return ParseRels(p.relsXml, p.relsDir, p.part.name);
  } catch (const Error&) {
    return {};
  }
}

std::string DrawingElement(const SheetExtras& capture, const std::string& relId) {
  for (const auto& [order, xml] : capture.kept) {
    pugi::xml_document doc;
    if (!LoadXml(doc, xml) || LocalName(doc.document_element()) != "drawing") continue;
    for (pugi::xml_attribute a : doc.document_element().attributes())
      if (LocalName(a.name()) == "id") a.set_value(relId.c_str());
    return PrintNode(doc.document_element());
  }
  return "<drawing r:id=\"" + relId + "\"/>";
}

}  // namespace

void ShiftDrawingAnchors(std::string& xml, const RowEdit& e) {
  pugi::xml_document doc;
  if (!LoadXml(doc, xml) || e.count == 0) return;
  std::vector<pugi::xml_node> gone;
  for (pugi::xml_node anchor : doc.document_element().children()) {
    std::string_view kind = Kind(anchor);
    if (!IsAnchor(kind) || kind == "absoluteAnchor") continue;
    Corner from(Child(anchor, "from"));
    if (!from.Valid()) continue;
    const int32_t fromRow = from.Row();
    if (kind == "oneCellAnchor") {
      if (!formula::ShiftRow(fromRow, e) && e.count < 0)
        gone.push_back(anchor);
      else
        MovePoint(from, e);
      continue;
    }
    std::string_view editAs = anchor.attribute("editAs").value();
    if (editAs == "absolute") continue;
    Corner to(Child(anchor, "to"));
    if (!to.Valid()) continue;
    const int32_t lastRow = (to.Offset() == 0 && to.Row() > fromRow) ? to.Row() - 1 : to.Row();
    if (e.count < 0 && fromRow >= e.at && lastRow <= e.at - e.count - 1) {
      gone.push_back(anchor);  // the picture stood in the deleted rows only
      continue;
    }
    if (editAs == "oneCell") {
      // Moves with its cell, keeps its size.
      MovePoint(from, e);
      int32_t delta = from.Row() - fromRow;
      if (delta != 0) to.Set(std::clamp(to.Row() + delta, 1, e.maxRows), false);
      continue;
    }
    MovePoint(from, e);
    MoveEdge(to, fromRow, e);
  }
  for (pugi::xml_node g : gone) doc.document_element().remove_child(g);
  xml = SaveXml(doc);
}

void CaptureDrawing(const SheetExtras& sheet, const Area& area, SheetExtras& capture) {
  const OwnedPart* drawing = sheet.FindOwned("drawing", "drawing");
  if (!drawing) return;
  pugi::xml_document doc;
  if (!LoadXml(doc, drawing->part.data)) return;
  int kept = 0;
  for (pugi::xml_node anchor = doc.document_element().first_child(); anchor;) {
    pugi::xml_node next = anchor.next_sibling();
    std::string_view kind = Kind(anchor);
    if (IsAnchor(kind)) {
      Corner from(Child(anchor, "from"));
      bool inside = kind != "absoluteAnchor" && from.Valid() && !IsChart(anchor) &&
                    Contains(area, from.Row(), from.Column());
      if (inside)
        ++kept;
      else
        doc.document_element().remove_child(anchor);
    }
    anchor = next;
  }
  if (kept == 0) return;
  OwnedPart copy = *drawing;
  copy.part.data = SaveXml(doc);
  capture.owned.push_back(std::move(copy));
  for (const auto& k : sheet.kept)
    if (k.second.compare(0, 8, "<drawing") == 0 || k.second.find(":drawing ") != std::string::npos)
      capture.kept.push_back(k);
}

void PasteDrawing(SheetExtras& sheet, const SheetExtras& capture, int32_t rows, int32_t columns) {
  const OwnedPart* from = capture.FindOwned("drawing", "drawing");
  if (!from) return;
  pugi::xml_document source;
  if (!LoadXml(source, from->part.data)) return;
  if (!sheet.FindOwned("drawing", "drawing")) {
    // A sheet without a drawing gets an empty one of the same kind.
    OwnedPart d = *from;
    d.rel.id = sheet.NewRelId();
    pugi::xml_document doc;
    LoadXml(doc, d.part.data);
    for (pugi::xml_node a = doc.document_element().first_child(); a;) {
      pugi::xml_node next = a.next_sibling();
      if (IsAnchor(Kind(a))) doc.document_element().remove_child(a);
      a = next;
    }
    d.part.data = SaveXml(doc);
    d.relsXml.clear();
    sheet.kept.emplace_back(WorksheetElementOrder("drawing"), DrawingElement(capture, d.rel.id));
    sheet.owned.push_back(std::move(d));
  }
  OwnedPart* drawing = sheet.FindOwned("drawing", "drawing");
  // The part grows with every pasted block: new anchors go in before its end, unparsed.
  std::string& text = drawing->part.data;
  if (drawing->relsDir.empty()) drawing->relsDir = FolderOf(drawing->part.name);
  std::vector<Relationship> rels = RelsOf(*drawing);
  const std::vector<Relationship> fromRels = RelsOf(*from);
  long maxId = drawing->lastShapeId ? drawing->lastShapeId : MaxNumberAfter(text, " id=\"");
  auto mapRel = [&](const std::string& id) -> std::string {
    auto it = std::find_if(fromRels.begin(), fromRels.end(),
                           [&](const Relationship& r) { return r.id == id; });
    if (it == fromRels.end()) return "";
    for (const Relationship& r : rels)
      if (r.type == it->type && r.target == it->target && r.external == it->external) return r.id;
    std::set<std::string> used;
    for (const Relationship& r : rels) used.insert(r.id);
    int n = static_cast<int>(rels.size()) + 1;
    while (used.count("rId" + std::to_string(n))) ++n;
    Relationship added = *it;
    added.id = "rId" + std::to_string(n);
    rels.push_back(added);
    return added.id;
  };
  std::string out;
  for (pugi::xml_node anchor : source.document_element().children()) {
    if (!IsAnchor(Kind(anchor))) continue;
    for (const char* corner : {"from", "to"}) {
      pugi::xml_node c = Child(anchor, corner);
      if (!c) continue;
      Corner k(c);
      if (!k.Valid()) continue;
      k.row.text().set(k.Row() - 1 + rows);
      k.col.text().set(k.Column() - 1 + columns);
    }
    ForEachNamed(anchor, "cNvPr", [&](pugi::xml_node n) { n.attribute("id").set_value(++maxId); });
    bool lost = false;
    ForEachRelAttribute(anchor, [&](pugi::xml_attribute a) {
      std::string id = mapRel(a.value());
      if (id.empty())
        lost = true;
      else
        a.set_value(id.c_str());
    });
    if (!lost) out += PrintNode(anchor);
  }
  if (out.empty() || !AppendToRoot(text, out)) return;
  drawing->lastShapeId = maxId;
  if (!rels.empty()) drawing->relsXml = WriteRels(rels, drawing->relsDir);
}

}  // namespace tally::sheet::xlsx
