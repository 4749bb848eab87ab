#include "spreadsheet/xlsx/ranged_rules.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <pugixml.hpp>
#include <set>

#include "spreadsheet/xlsx/rule_formula.h"
#include "spreadsheet/xlsx/sheet_part.h"
#include "spreadsheet/xlsx/sqref.h"
#include "spreadsheet/xlsx/xml_nodes.h"

namespace tally::sheet::xlsx {
namespace {

using formula::RowEdit;

enum class What { Other, Conditional, Validations, Links };

What KindOf(const pugi::xml_node& el) {
  std::string_view n = LocalName(el);
  if (n == "conditionalFormatting") return What::Conditional;
  if (n == "dataValidations") return What::Validations;
  if (n == "hyperlinks") return What::Links;
  return What::Other;
}

bool IsFormula(std::string_view n) {
  return n == "formula" || n == "formula1" || n == "formula2";
}

template <class Fn>
void ForEachFormula(pugi::xml_node rule, const Fn& fn) {
  for (pugi::xml_node c : rule.children()) {
    std::string_view n = LocalName(c);
    if (IsFormula(n))
      fn(c);
    else if (n == "cfRule")
      ForEachFormula(c, fn);
  }
}

// Gives the rule its new areas and moves its formulas from the old anchor to the new one.
void Reanchor(pugi::xml_node rule, const Sqref& before, const Sqref& after, const RowEdit* edit) {
  pugi::xml_attribute sqref = rule.attribute("sqref");
  if (!sqref) sqref = rule.append_attribute("sqref");
  sqref.set_value(RenderSqref(after).c_str());
  int32_t dr = 0, dc = 0;
  if (!before.areas.empty() && !after.areas.empty()) {
    dr = after.areas.front().firstRow - before.areas.front().firstRow;
    dc = after.areas.front().firstColumn - before.areas.front().firstColumn;
  }
  if (dr == 0 && dc == 0 && !edit) return;
  ForEachFormula(rule, [&](pugi::xml_node f) {
    std::string moved = MoveRuleFormula(f.text().get(), dr, dc, edit);
    f.text().set(moved.c_str());
  });
}

Sqref AreasOf(const pugi::xml_node& rule) {
  return ParseSqref(rule.attribute("sqref").value());
}

// The rule nodes of a kept element: a conditional format itself, a validation list's entries.
std::vector<pugi::xml_node> RulesOf(pugi::xml_node el, What what) {
  std::vector<pugi::xml_node> out;
  if (what == What::Conditional) {
    out.push_back(el);
  } else if (what == What::Validations) {
    for (pugi::xml_node c : el.children())
      if (LocalName(c) == "dataValidation") out.push_back(c);
  }
  return out;
}

bool HasElements(const pugi::xml_node& el) {
  for (pugi::xml_node c : el.children())
    if (c.type() == pugi::node_element) return true;
  return false;
}

struct Parsed {
  int order = 0;
  std::string raw;  // when the text is no XML
  pugi::xml_document doc;
  What what = What::Other;
  pugi::xml_node el() const { return doc.document_element(); }
};
using ParsedList = std::vector<std::unique_ptr<Parsed>>;

// Lists of links grow with every pasted block; with rawLinks they stay text.
ParsedList Parse(const KeptElements& kept, bool rawLinks = false) {
  ParsedList out;
  for (const auto& [order, xml] : kept) {
    auto p = std::make_unique<Parsed>();
    p->order = order;
    if (rawLinks && order == WorksheetElementOrder("hyperlinks"))
      p->raw = xml;
    else if (LoadXml(p->doc, xml) && p->doc.document_element())
      p->what = KindOf(p->doc.document_element());
    else
      p->raw = xml;
    out.push_back(std::move(p));
  }
  return out;
}

KeptElements Print(const ParsedList& list) {
  KeptElements out;
  for (const auto& p : list) {
    if (!p->raw.empty()) {
      out.emplace_back(p->order, p->raw);
      continue;
    }
    pugi::xml_node el = p->el();
    if (!el) continue;
    if (p->what == What::Conditional && AreasOf(el).Empty()) continue;
    if ((p->what == What::Validations || p->what == What::Links) && !HasElements(el)) continue;
    out.emplace_back(p->order, PrintNode(el));
  }
  return out;
}

// Relationship id attribute of a link ("r:id" under whatever prefix the file uses).
pugi::xml_attribute RelIdOf(const pugi::xml_node& link) {
  for (pugi::xml_attribute a : link.attributes()) {
    std::string_view n = a.name();
    if (n.find(':') != std::string_view::npos && LocalName(n) == "id") return a;
  }
  return {};
}

// The top-left cell of a link's first area.
bool LinkAt(const pugi::xml_node& link, Area* at) {
  Sqref s = ParseSqref(link.attribute("ref").value());
  if (s.areas.empty()) return false;
  *at = s.areas.front();
  return true;
}

bool SameAttributes(const pugi::xml_node& a, const pugi::xml_node& b,
                    std::initializer_list<std::string_view> skip) {
  auto collect = [&](const pugi::xml_node& n) {
    std::set<std::pair<std::string, std::string>> out;
    for (pugi::xml_attribute x : n.attributes())
      if (std::find(skip.begin(), skip.end(), std::string_view(x.name())) == skip.end())
        out.emplace(x.name(), x.value());
    return out;
  };
  return collect(a) == collect(b);
}

// a and b say the same once b's formulas are moved by (dr, dc).
bool SameNode(const pugi::xml_node& a, const pugi::xml_node& b, int32_t dr, int32_t dc,
              std::initializer_list<std::string_view> skip, bool top = true) {
  if (std::string_view(a.name()) != b.name() || !SameAttributes(a, b, skip)) return false;
  pugi::xml_node x = a.first_child(), y = b.first_child();
  for (; x && y; x = x.next_sibling(), y = y.next_sibling()) {
    std::string_view n = LocalName(x);
    if (IsFormula(n)) {
      if (LocalName(y) != n || MoveRuleFormula(y.text().get(), dr, dc, nullptr) != x.text().get())
        return false;
    } else if (n == "cfRule" && top) {
      if (!SameNode(x, y, dr, dc, {"priority"}, false)) return false;
    } else if (PrintNode(x) != PrintNode(y)) {
      return false;
    }
  }
  return !x && !y;
}

// Blocks pasted one below the other come after every area a rule has: they join the list's
// end, so a report of many blocks is not sorted again at every paste.
void AppendAreas(std::vector<Area>& list, const std::vector<Area>& added) {
  auto before = [](const Area& a, const Area& b) {
    return a.firstRow != b.firstRow ? a.firstRow < b.firstRow : a.firstColumn < b.firstColumn;
  };
  bool inOrder = !list.empty();
  for (size_t i = 0; i < added.size() && inOrder; ++i)
    inOrder = before(i ? added[i - 1] : list.back(), added[i]) && !Overlaps(list.back(), added[i]);
  if (!inOrder) {
    list.insert(list.end(), added.begin(), added.end());
    NormalizeAreas(list);
    return;
  }
  for (const Area& a : added) {
    Area& last = list.back();
    if (a.firstColumn == last.firstColumn && a.lastColumn == last.lastColumn &&
        a.firstRow == last.lastRow + 1)
      last.lastRow = a.lastRow;
    else
      list.push_back(a);
  }
}

// Adds the candidate's areas to an equal rule of the sheet; false when there is none.
bool MergeInto(const std::vector<pugi::xml_node>& rules, const pugi::xml_node& candidate,
               std::initializer_list<std::string_view> skip) {
  Sqref c = AreasOf(candidate);
  if (c.areas.empty()) return false;
  for (pugi::xml_node rule : rules) {
    // The anchor alone decides whether the rule is the same; its whole list only then.
    std::string_view list = rule.attribute("sqref").value();
    Sqref first = ParseSqref(list.substr(0, list.find(' ')));
    if (first.areas.empty()) continue;
    int32_t dr = first.areas.front().firstRow - c.areas.front().firstRow;
    int32_t dc = first.areas.front().firstColumn - c.areas.front().firstColumn;
    if (!SameNode(rule, candidate, dr, dc, skip)) continue;
    // A block pasted below every area the rule has joins the end of its text.
    std::string text(list);
    if (MinColumnOf(text) == first.areas.front().firstColumn &&
        c.areas.front().firstColumn >= first.areas.front().firstColumn &&
        AppendToSqref(text, c.areas)) {
      rule.attribute("sqref").set_value(text.c_str());
      return true;
    }
    Sqref d = AreasOf(rule);
    Sqref joined = d;
    AppendAreas(joined.areas, c.areas);
    // The anchor must stay the list's top-left cell, or readers would count from elsewhere.
    int32_t minColumn = INT32_MAX;
    for (const Area& a : joined.areas) minColumn = std::min(minColumn, a.firstColumn);
    if (joined.areas.front().firstColumn != minColumn) continue;
    Reanchor(rule, d, joined, nullptr);
    return true;
  }
  return false;
}

// The captured links moved by (rows, columns) with their relationships on this sheet, as
// text; their areas go to *covered when given.
std::string MovedLinks(pugi::xml_node el, int32_t rows, int32_t columns,
                       const std::function<std::string(const std::string&)>& newLinkId,
                       std::vector<Area>* covered) {
  std::string added;
  for (pugi::xml_node link : el.children()) {
    Area at;
    if (LocalName(link) != "hyperlink" || !LinkAt(link, &at)) continue;
    Sqref s = ParseSqref(link.attribute("ref").value());
    for (Area& a : s.areas) {
      a.firstRow += rows, a.lastRow += rows;
      a.firstColumn += columns, a.lastColumn += columns;
    }
    link.attribute("ref").set_value(RenderSqref(s).c_str());
    if (pugi::xml_attribute id = RelIdOf(link)) {
      std::string mapped = newLinkId(id.value());
      if (mapped.empty()) continue;
      id.set_value(mapped.c_str());
    }
    if (covered) covered->insert(covered->end(), s.areas.begin(), s.areas.end());
    added += PrintNode(link);
  }
  return added;
}

// A rule's areas moved by (rows, columns), its formulas following.
void MoveRule(pugi::xml_node rule, int32_t rows, int32_t columns) {
  Sqref before = AreasOf(rule);
  Sqref after = before;
  for (Area& a : after.areas) {
    a.firstRow += rows, a.lastRow += rows;
    a.firstColumn += columns, a.lastColumn += columns;
  }
  Reanchor(rule, before, after, nullptr);
}

pugi::xml_node FindOrAdd(ParsedList& list, What what, const pugi::xml_node& like) {
  for (auto& p : list)
    if (p->what == what && p->el()) return p->el();
  auto p = std::make_unique<Parsed>();
  p->what = what;
  p->order = WorksheetElementOrder(LocalName(like));
  pugi::xml_node el = p->doc.append_child(like.name());
  for (pugi::xml_attribute a : like.attributes()) el.append_attribute(a.name()) = a.value();
  list.push_back(std::move(p));
  return el;
}

}  // namespace

void ShiftRules(KeptElements& kept, const RowEdit& edit) {
  ParsedList list = Parse(kept);
  for (auto& p : list) {
    if (p->what != What::Conditional && p->what != What::Validations) continue;
    for (pugi::xml_node rule : RulesOf(p->el(), p->what)) {
      Sqref before = AreasOf(rule);
      Sqref after = before;
      after.areas = ShiftAreas(before.areas, edit);
      if (after.Empty()) {
        // A rule whose cells were all deleted goes with them.
        if (p->what == What::Validations)
          p->el().remove_child(rule);
        else
          rule.attribute("sqref").set_value("");
        continue;
      }
      Reanchor(rule, before, after, &edit);
    }
    if (p->what == What::Validations) UpdateCount(p->el());
  }
  kept = Print(list);
}

KeptElements CaptureRules(const KeptElements& kept, const Area& area,
                          std::vector<std::string>* relIds) {
  ParsedList list = Parse(kept);
  ParsedList out;
  for (auto& p : list) {
    if (p->what == What::Other) continue;
    auto copy = std::make_unique<Parsed>();
    copy->order = p->order;
    copy->what = p->what;
    pugi::xml_node el = copy->doc.append_copy(p->el());
    if (p->what == What::Links) {
      for (pugi::xml_node link = el.first_child(); link;) {
        pugi::xml_node next = link.next_sibling();
        Area at;
        if (LocalName(link) != "hyperlink" || !LinkAt(link, &at) ||
            !Contains(area, at.firstRow, at.firstColumn)) {
          el.remove_child(link);
        } else {
          Sqref s;
          s.areas = IntersectAreas({at}, area);
          link.attribute("ref").set_value(RenderSqref(s).c_str());
          if (pugi::xml_attribute id = RelIdOf(link)) relIds->push_back(id.value());
        }
        link = next;
      }
    } else {
      for (pugi::xml_node rule : RulesOf(el, p->what)) {
        Sqref before = AreasOf(rule);
        Sqref after;
        after.areas = IntersectAreas(before.areas, area);
        if (after.areas.empty()) {
          if (p->what == What::Validations)
            el.remove_child(rule);
          else
            rule.attribute("sqref").set_value("");
          continue;
        }
        Reanchor(rule, before, after, nullptr);
      }
    }
    UpdateCount(el);
    out.push_back(std::move(copy));
  }
  return Print(out);
}

// Whether any sqref="..." of a kept element may cover part of the area.
bool AnyRuleInside(const std::string& xml, const Area& area) {
  for (size_t at = xml.find("sqref=\""); at != std::string::npos;
       at = xml.find("sqref=\"", at + 7)) {
    size_t end = xml.find('"', at + 7);
    if (end == std::string::npos ||
        MayOverlap(std::string_view(xml).substr(at + 7, end - at - 7), area))
      return true;
  }
  return false;
}

bool ClearRules(KeptElements& kept, const Area& area) {
  // Most pastes land where no rule or link stands: then nothing is parsed.
  bool linksInside = false, rulesInside = false;
  for (const auto& [order, xml] : kept) {
    if (order == WorksheetElementOrder("hyperlinks"))
      linksInside = AnyRefInside(xml, area);
    else if (order == WorksheetElementOrder("conditionalFormatting") ||
             order == WorksheetElementOrder("dataValidations"))
      rulesInside = rulesInside || AnyRuleInside(xml, area);
  }
  if (!linksInside && !rulesInside) return false;
  ParsedList list = Parse(kept, !linksInside);
  bool removed = false;
  for (auto& p : list) {
    if (p->what == What::Links) {
      for (pugi::xml_node link = p->el().first_child(); link;) {
        pugi::xml_node next = link.next_sibling();
        Area at;
        if (LinkAt(link, &at) && Contains(area, at.firstRow, at.firstColumn)) {
          p->el().remove_child(link);
          removed = true;
        }
        link = next;
      }
      UpdateCount(p->el());
      continue;
    }
    if (p->what == What::Other) continue;
    for (pugi::xml_node rule : RulesOf(p->el(), p->what)) {
      Sqref before = AreasOf(rule);
      Sqref after = before;
      after.areas = SubtractArea(before.areas, area);
      if (after.areas.size() == before.areas.size() && after.areas == before.areas) continue;
      NormalizeAreas(after.areas);
      if (after.Empty()) {
        if (p->what == What::Validations)
          p->el().remove_child(rule);
        else
          rule.attribute("sqref").set_value("");
        continue;
      }
      Reanchor(rule, before, after, nullptr);
    }
    UpdateCount(p->el());
  }
  kept = Print(list);
  return removed;
}

void PasteRules(KeptElements& kept, const KeptElements& captured, int32_t rows, int32_t columns,
                const std::function<std::string(const std::string&)>& newLinkId) {
  ParsedList list = Parse(kept, true);
  ParsedList from = Parse(captured);
  auto move = [&](pugi::xml_node rule) { MoveRule(rule, rows, columns); };
  std::set<long long> priorities;
  long long maxPriority = 0;
  for (auto& p : list)
    if (p->what == What::Conditional)
      for (pugi::xml_node r : p->el().children())
        if (LocalName(r) == "cfRule") {
          priorities.insert(r.attribute("priority").as_llong(0));
          maxPriority = std::max(maxPriority, r.attribute("priority").as_llong(0));
        }

  for (auto& c : from) {
    pugi::xml_node el = c->el();
    if (c->what == What::Conditional) {
      move(el);
      std::vector<pugi::xml_node> rules;
      for (auto& p : list)
        if (p->what == What::Conditional) rules.push_back(p->el());
      if (MergeInto(rules, el, {"sqref"})) continue;
      for (pugi::xml_node r : el.children()) {
        if (LocalName(r) != "cfRule") continue;
        pugi::xml_attribute pr = r.attribute("priority");
        if (!pr) pr = r.append_attribute("priority");
        if (priorities.count(pr.as_llong(0)) || pr.as_llong(0) <= 0) pr = ++maxPriority;
        priorities.insert(pr.as_llong(0));
        maxPriority = std::max(maxPriority, pr.as_llong(0));
      }
      auto p = std::make_unique<Parsed>();
      p->order = c->order;
      p->what = What::Conditional;
      p->doc.append_copy(el);
      list.push_back(std::move(p));
    } else if (c->what == What::Validations) {
      pugi::xml_node target = FindOrAdd(list, What::Validations, el);
      for (pugi::xml_node rule : RulesOf(el, What::Validations)) {
        move(rule);
        if (!MergeInto(RulesOf(target, What::Validations), rule, {"sqref"}))
          target.append_copy(rule);
      }
      UpdateCount(target);
    } else if (c->what == What::Links) {
      std::string added = MovedLinks(el, rows, columns, newLinkId, nullptr);
      // The sheet's list only grows here: the links go in at its end, as text.
      auto existing = std::find_if(list.begin(), list.end(), [](const auto& p) {
        return p->order == WorksheetElementOrder("hyperlinks") && !p->raw.empty();
      });
      if (existing != list.end() && AppendToRoot((*existing)->raw, added)) continue;
      pugi::xml_node target = FindOrAdd(list, What::Links, el);
      pugi::xml_document scratch;
      if (LoadXml(scratch, "<x>" + added + "</x>"))
        for (pugi::xml_node link : scratch.document_element().children()) target.append_copy(link);
    }
  }
  kept = Print(list);
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

void IndexRules(const KeptElements& kept, KeptIndex& index) {
  index.rules.clear();
  index.rulesUsable = true;
  for (size_t e = 0; e < kept.size() && index.rulesUsable; ++e) {
    const auto& [order, xml] = kept[e];
    if (order != WorksheetElementOrder("conditionalFormatting") &&
        order != WorksheetElementOrder("dataValidations"))
      continue;
    pugi::xml_document doc;
    const What what = LoadXml(doc, xml) ? KindOf(doc.document_element()) : What::Other;
    if (what != What::Conditional && what != What::Validations) {
      index.rulesUsable = false;
      break;
    }
    for (pugi::xml_node rule : RulesOf(doc.document_element(), what)) {
      // The list's text inside the rule's own start tag, checked against what was parsed.
      const size_t start = static_cast<size_t>(std::max<ptrdiff_t>(rule.offset_debug(), 0));
      const size_t tagEnd = xml.find('>', start);
      size_t at = xml.find(" sqref=\"", start);
      const std::string_view value = rule.attribute("sqref").value();
      Sqref list = ParseSqref(value);
      if (at == std::string::npos || at > tagEnd || list.areas.empty() || !list.other.empty()) {
        index.rulesUsable = false;
        break;
      }
      at += 8;
      const size_t end = xml.find('"', at);
      if (end == std::string::npos || std::string_view(xml).substr(at, end - at) != value) {
        index.rulesUsable = false;
        break;
      }
      IndexedRule r;
      r.validation = what == What::Validations;
      r.entry = e;
      r.valueAt = at;
      r.valueLength = end - at;
      const size_t space = value.rfind(' ');
      r.lastAt = space == std::string_view::npos ? 0 : space + 1;
      r.anchor = list.areas.front();
      r.minColumn = r.anchor.firstColumn;
      for (const Area& a : list.areas) r.minColumn = std::min(r.minColumn, a.firstColumn);
      auto probe = std::make_shared<pugi::xml_document>();
      pugi::xml_node copy = probe->append_copy(rule);
      copy.attribute("sqref").set_value(RenderArea(r.anchor).c_str());
      r.probe = std::move(probe);
      index.rules.push_back(std::move(r));
    }
  }
  if (!index.rulesUsable) index.rules.clear();
}

bool AppendRules(KeptElements& kept, KeptIndex& index, const KeptElements& captured, int32_t rows,
                 int32_t columns, const std::function<std::string(const std::string&)>& newLinkId,
                 std::vector<Area>* covered, uint64_t* visits) {
  if (!index.rulesUsable) return false;
  struct Join {
    IndexedRule* rule;
    std::string lastPiece;  // the list's last piece with the added areas after it
    std::vector<Area> added;
  };
  std::vector<Join> joins;
  ParsedList from = Parse(captured);
  pugi::xml_node links;
  for (auto& c : from) {
    pugi::xml_node el = c->el();
    if (c->what == What::Links) {
      if (links || !el) return false;
      links = el;
      continue;
    }
    if (c->what != What::Conditional && c->what != What::Validations) return false;
    for (pugi::xml_node rule : RulesOf(el, c->what)) {
      MoveRule(rule, rows, columns);
      Sqref moved = AreasOf(rule);
      if (moved.areas.empty() || !moved.other.empty()) return false;
      // The first equal rule takes it, as PasteRules would choose; it must take it at its end.
      IndexedRule* match = nullptr;
      for (IndexedRule& r : index.rules) {
        if (r.validation != (c->what == What::Validations)) continue;
        ++*visits;
        const int32_t dr = r.anchor.firstRow - moved.areas.front().firstRow;
        const int32_t dc = r.anchor.firstColumn - moved.areas.front().firstColumn;
        if (SameNode(r.probe->document_element(), rule, dr, dc, {"sqref"})) {
          match = &r;
          break;
        }
      }
      if (!match || match->minColumn != match->anchor.firstColumn ||
          moved.areas.front().firstColumn < match->anchor.firstColumn)
        return false;
      for (const Join& j : joins)
        if (j.rule == match) return false;
      const std::string& text = kept[match->entry].second;
      Join join{match,
                text.substr(match->valueAt + match->lastAt, match->valueLength - match->lastAt),
                moved.areas};
      if (!AppendToSqref(join.lastPiece, join.added)) return false;
      joins.push_back(std::move(join));
    }
  }
  size_t linkEntry = kept.size();
  if (links) {
    for (size_t e = 0; e < kept.size(); ++e)
      if (kept[e].first == WorksheetElementOrder("hyperlinks")) linkEntry = e;
    if (linkEntry == kept.size() || RootEndTag(kept[linkEntry].second) == std::string::npos)
      return false;
  }

  for (Join& j : joins) {
    IndexedRule& r = *j.rule;
    std::string& text = kept[r.entry].second;
    const size_t pieceAt = r.valueAt + r.lastAt, pieceLength = r.valueLength - r.lastAt;
    text.replace(pieceAt, pieceLength, j.lastPiece);
    const ptrdiff_t grown =
        static_cast<ptrdiff_t>(j.lastPiece.size()) - static_cast<ptrdiff_t>(pieceLength);
    for (IndexedRule& other : index.rules)
      if (other.entry == r.entry && other.valueAt > r.valueAt) other.valueAt += grown;
    r.valueLength += grown;
    if (const size_t space = j.lastPiece.rfind(' '); space != std::string::npos)
      r.lastAt += space + 1;
    for (const Area& a : j.added) r.minColumn = std::min(r.minColumn, a.firstColumn);
    covered->insert(covered->end(), j.added.begin(), j.added.end());
    *visits += j.added.size();
  }
  if (links) {
    std::string added = MovedLinks(links, rows, columns, newLinkId, covered);
    AppendToRoot(kept[linkEntry].second, added);
    *visits += 1;
  }
  index.sizes.resize(kept.size());
  for (size_t e = 0; e < kept.size(); ++e) index.sizes[e] = kept[e].second.size();
  return true;
}

std::vector<std::string> LinkRelIds(const KeptElements& kept) {
  std::vector<std::string> ids;
  for (const auto& [order, xml] : kept) {
    if (order != WorksheetElementOrder("hyperlinks")) continue;
    pugi::xml_document doc;
    if (!LoadXml(doc, xml)) continue;
    for (pugi::xml_node link : doc.document_element().children())
      if (pugi::xml_attribute id = RelIdOf(link)) ids.emplace_back(id.value());
  }
  return ids;
}

}  // namespace tally::sheet::xlsx
