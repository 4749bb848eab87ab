#pragma once
// Names and relationships inside an OPC package (the zip of an .xlsx).

#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/xlsx/xlsx_extras.h"

namespace tally::sheet::xlsx {

// Relationship types by their last path segment ("worksheet", "sharedStrings", ...).
std::string_view RelKind(std::string_view type);

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string RelsPathOf(std::string_view part);
// Folder of a part ("xl/worksheets" for "xl/worksheets/sheet1.xml").
std::string FolderOf(std::string_view part);
// Target resolved against the folder: "../drawings/d1.xml" from "xl/worksheets" gives
// "xl/drawings/d1.xml"; "/xl/x.xml" is absolute.
std::string ResolveTarget(std::string_view folder, std::string_view target);
// The target as written relative to a folder (inverse of ResolveTarget).
std::string RelativeTarget(std::string_view folder, std::string_view part);

// Parses a .rels part; Error 1004 naming the part when it is no XML.
std::vector<Relationship> ParseRels(const std::string& xml, std::string_view folder,
                                    const std::string& label);
std::string WriteRels(const std::vector<Relationship>& rels, std::string_view folder);

inline constexpr const char* kRelBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

}  // namespace tally::sheet::xlsx
