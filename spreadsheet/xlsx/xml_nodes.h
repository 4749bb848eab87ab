#pragma once
// Namespace-blind access to parsed XML parts: files written by other programs use their own
// prefixes for the same namespaces.

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace tally::sheet::xlsx {

// "x:row" -> "row".
std::string_view LocalName(std::string_view qualifiedName);
std::string_view LocalName(const pugi::xml_node& node);

// The first child with that local name, or an empty node.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local);

// Kept XML pieces: parsed with text kept as written, printed without indentation or
// declaration; false when the text is no XML.
bool LoadXml(pugi::xml_document& doc, std::string_view xml);
std::string PrintNode(const pugi::xml_node& node);
std::string SaveXml(const pugi::xml_document& doc);

// Error 1004 "label: why", the form every reading failure takes.
[[noreturn]] void Fail(const std::string& label, const std::string& why);

}  // namespace tally::sheet::xlsx
