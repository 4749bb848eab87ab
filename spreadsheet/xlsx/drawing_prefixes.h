#pragma once
// A drawing part spelled with the prefixes spreadsheet applications write (xdr:, a:, r:):
// some readers match element names as written and fail on a part that puts the same
// elements in a default namespace or under other prefixes.

#include <string>

namespace tally::sheet::xlsx {

// The part with its drawing, DrawingML and relationship names under xdr:, a: and r:; the
// part unchanged when it already is, cannot be parsed, or uses those prefixes otherwise.
std::string WithConventionalDrawingPrefixes(std::string xml);

}  // namespace tally::sheet::xlsx
