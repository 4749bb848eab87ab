#include "spreadsheet/xlsx/xml_nodes.h"

#include <sstream>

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

bool LoadXml(pugi::xml_document& doc, std::string_view xml) {
  return static_cast<bool>(
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single));
}

std::string PrintNode(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

std::string SaveXml(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

void Fail(const std::string& label, const std::string& why) {
  throw Error(errc::kApplicationDefined, label + ": " + why);
}

}  // namespace tally::sheet::xlsx
