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

// A list element's count="..." (when it has one) set to its number of child elements.
void UpdateCount(pugi::xml_node el);

// Kept XML pieces: parsed with text kept as written, printed without indentation or
// declaration; false when the text is no XML.
bool LoadXml(pugi::xml_document& doc, std::string_view xml);
std::string PrintNode(const pugi::xml_node& node);
std::string SaveXml(const pugi::xml_document& doc);

// Where the root's closing tag begins ("</wsDr>" at the end of a part), npos when the text
// does not end with one. Parts that grow with every pasted block take their new children
// there, without being parsed and written again.
size_t RootEndTag(std::string_view xml);
// Adds children at the end of the root (an empty root written as <root/> included); false
// when the text is no XML.
bool AppendToRoot(std::string& xml, std::string_view children);
// The largest number following `marker` in the text (0 when none).
long MaxNumberAfter(std::string_view xml, std::string_view marker);

// Error 1004 "label: why", the form every reading failure takes.
[[noreturn]] void Fail(const std::string& label, const std::string& why);

}  // namespace tally::sheet::xlsx
