#include "spreadsheet/xlsx/xml_nodes.h"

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

void Fail(const std::string& label, const std::string& why) {
  throw Error(errc::kApplicationDefined, label + ": " + why);
}

}  // namespace tally::sheet::xlsx
