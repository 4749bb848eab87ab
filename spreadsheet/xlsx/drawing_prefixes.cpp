#include "spreadsheet/xlsx/drawing_prefixes.h"

#include <array>
#include <map>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "spreadsheet/xlsx/xml_nodes.h"

namespace tally::sheet::xlsx {
namespace {

struct Conventional {
  std::string_view prefix;
  std::string_view uri;
};

constexpr std::array<Conventional, 3> kConventional = {{
    {"xdr", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"},
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
}};

const Conventional* ConventionalFor(std::string_view uri) {
  for (const Conventional& c : kConventional)
    if (c.uri == uri) return &c;
  return nullptr;
}

std::string_view PrefixOf(std::string_view qualified) {
  const size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

using Scope = std::map<std::string, std::string, std::less<>>;  // prefix ("" default) -> uri

class Renamer {
 public:
  // False when a conventional prefix stands for another namespace: renaming could clash.
  bool Walk(pugi::xml_node element, Scope scope) {
    std::vector<pugi::xml_attribute> declarations;
    for (pugi::xml_attribute a : element.attributes()) {
      const std::string_view name = a.name();
      if (name != "xmlns" && name.substr(0, 6) != "xmlns:") continue;
      const std::string prefix(name == "xmlns" ? std::string_view() : name.substr(6));
      scope[prefix] = a.value();
      const Conventional* known = ConventionalFor(a.value());
      for (const Conventional& c : kConventional)
        if (c.prefix == prefix && known != &c) return false;
      if (known) declarations.push_back(a);
    }
    if (!Rename(element, element.name(), true, scope)) return false;
    for (pugi::xml_attribute a : element.attributes()) {
      const std::string_view prefix = PrefixOf(a.name());
      if (!prefix.empty() && prefix != "xmlns" && !Rename(a, a.name(), false, scope)) return false;
    }
    for (pugi::xml_attribute a : declarations) removed_.emplace_back(element, a);
    for (pugi::xml_node child : element.children())
      if (child.type() == pugi::node_element && !Walk(child, scope)) return false;
    return true;
  }

  bool Changed() const { return changed_; }
  const std::vector<std::pair<pugi::xml_node, pugi::xml_attribute>>& Declarations() const {
    return removed_;
  }

 private:
  template <class Named>
  bool Rename(Named& named, std::string_view qualified, bool element, const Scope& scope) {
    const std::string_view prefix = PrefixOf(qualified);
    if (prefix.empty() && !element) return true;  // unprefixed attributes have no namespace
    const auto it = scope.find(prefix);
    if (it == scope.end()) return true;  // undeclared: left as it stands
    const Conventional* known = ConventionalFor(it->second);
    if (!known) return true;
    if (prefix == known->prefix) return true;
    std::string name(known->prefix);
    name += ':';
    name += LocalName(qualified);
    named.set_name(name.c_str());
    changed_ = true;
    return true;
  }

  bool changed_ = false;
  std::vector<std::pair<pugi::xml_node, pugi::xml_attribute>> removed_;
};

}  // namespace

std::string WithConventionalDrawingPrefixes(std::string xml) {
  pugi::xml_document doc;
  if (!LoadXml(doc, xml) || !doc.document_element()) return xml;
  pugi::xml_node root = doc.document_element();
  Renamer renamer;
  if (!renamer.Walk(root, {}) || !renamer.Changed()) return xml;
  for (auto [element, declaration] : renamer.Declarations()) element.remove_attribute(declaration);
  // Declared once, on the root, where every renamed name can see them.
  for (auto it = kConventional.rbegin(); it != kConventional.rend(); ++it) {
    const std::string name = "xmlns:" + std::string(it->prefix);
    root.prepend_attribute(name.c_str()).set_value(std::string(it->uri).c_str());
  }
  return SaveXml(doc);
}

}  // namespace tally::sheet::xlsx
