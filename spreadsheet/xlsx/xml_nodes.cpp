#include "spreadsheet/xlsx/xml_nodes.h"

#include <algorithm>

#include "automation/error.h"

namespace tally::sheet::xlsx {

std::string_view LocalName(std::string_view qualifiedName) {
  size_t colon = qualifiedName.find(':');
  return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

std::string_view LocalName(const pugi::xml_node& node) {
  return LocalName(std::string_view(node.name()));
}

pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local) {
  for (pugi::xml_node c : parent.children())
    if (LocalName(c) == local) return c;
  return {};
}

void UpdateCount(pugi::xml_node el) {
  if (pugi::xml_attribute count = el.attribute("count")) {
    int n = 0;
    for (pugi::xml_node c : el.children())
      if (c.type() == pugi::node_element) ++n;
    count = n;
  }
}

bool LoadXml(pugi::xml_document& doc, std::string_view xml) {
  return static_cast<bool>(
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single));
}

namespace {

// Printing into a string straight, without a stream and its locale for every small piece.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

}  // namespace

std::string PrintNode(const pugi::xml_node& node) {
  StringWriter writer;
  node.print(writer, "", pugi::format_raw);
  return std::move(writer.out);
}

std::string SaveXml(const pugi::xml_document& doc) {
  StringWriter writer;
  doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(writer.out);
}

size_t RootEndTag(std::string_view xml) {
  size_t end = xml.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos || xml[end] != '>') return std::string_view::npos;
  size_t open = xml.rfind("</", end);
  if (open == std::string_view::npos) return open;
  for (size_t i = open + 2; i < end; ++i)
    if (xml[i] == '<' || xml[i] == '>' || xml[i] == ' ' || xml[i] == '/')
      return std::string_view::npos;
  return open;
}

bool AppendToRoot(std::string& xml, std::string_view children) {
  size_t end = RootEndTag(xml);
  if (end != std::string::npos) {
    xml.insert(end, children);
    return true;
  }
  pugi::xml_document doc;
  if (!LoadXml(doc, xml) || !doc.document_element()) return false;
  std::string name = doc.document_element().name();
  size_t close = xml.rfind("/>");
  if (close == std::string::npos) return false;
  xml.replace(close, 2, ">" + std::string(children) + "</" + name + ">");
  return true;
}

long MaxNumberAfter(std::string_view xml, std::string_view marker) {
  long best = 0;
  for (size_t at = xml.find(marker); at != std::string_view::npos; at = xml.find(marker, at + 1)) {
    long v = 0;
    size_t i = at + marker.size();
    while (i < xml.size() && xml[i] >= '0' && xml[i] <= '9' && v < 100000000)
      v = v * 10 + (xml[i++] - '0');
    best = std::max(best, v);
  }
  return best;
}

void Fail(const std::string& label, const std::string& why) {
  throw Error(errc::kApplicationDefined, label + ": " + why);
}

}  // namespace tally::sheet::xlsx
