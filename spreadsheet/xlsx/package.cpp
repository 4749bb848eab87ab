#include "spreadsheet/xlsx/package.h"

#include <pugixml.hpp>

#include "automation/error.h"
#include "spreadsheet/xlsx/xml_nodes.h"
#include "spreadsheet/xlsx/xml_out.h"

namespace tally::sheet::xlsx {

std::string_view RelKind(std::string_view type) {
  size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string FolderOf(std::string_view part) {
  size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash));
}

std::string RelsPathOf(std::string_view part) {
  std::string folder = FolderOf(part);
  std::string file(part.substr(folder.empty() ? 0 : folder.size() + 1));
  return (folder.empty() ? std::string() : folder + "/") + "_rels/" + file + ".rels";
}

std::string ResolveTarget(std::string_view folder, std::string_view target) {
  std::vector<std::string> parts;
  auto push = [&](std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t slash = path.find('/', start);
      std::string_view seg =
          path.substr(start, (slash == std::string_view::npos ? path.size() : slash) - start);
      if (seg == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!seg.empty() && seg != ".") {
        parts.emplace_back(seg);
      }
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
  };
  if (target.empty() || target[0] != '/') push(folder);
  push(target);
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

std::string RelativeTarget(std::string_view folder, std::string_view part) {
  auto split = [](std::string_view path) {
    std::vector<std::string_view> segs;
    size_t start = 0;
    while (start < path.size()) {
      size_t slash = path.find('/', start);
      if (slash == std::string_view::npos) slash = path.size();
      if (slash > start) segs.push_back(path.substr(start, slash - start));
      start = slash + 1;
    }
    return segs;
  };
  auto from = split(folder), to = split(part);
  size_t common = 0;
  while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
  std::string out;
  for (size_t i = common; i < from.size(); ++i) out += "../";
  for (size_t i = common; i < to.size(); ++i) {
    out += to[i];
    if (i + 1 < to.size()) out += '/';
  }
  return out;
}

std::vector<Relationship> ParseRels(const std::string& xml, std::string_view folder,
                                    const std::string& label) {
  pugi::xml_document doc;
  auto result = doc.load_buffer(xml.data(), xml.size());
  if (!result)
    Fail(label,
         "damaged XML at byte " + std::to_string(result.offset) + ": " + result.description());
  std::vector<Relationship> rels;
  for (pugi::xml_node r : doc.document_element().children()) {
    std::string_view name = r.name();
    if (name.size() < 12 || name.substr(name.size() - 12) != "Relationship") continue;
    Relationship rel;
    rel.id = r.attribute("Id").value();
    rel.type = r.attribute("Type").value();
    rel.external = std::string_view(r.attribute("TargetMode").value()) == "External";
    std::string target = r.attribute("Target").value();
    rel.target = rel.external ? target : ResolveTarget(folder, target);
    rels.push_back(std::move(rel));
  }
  return rels;
}

std::string WriteRels(const std::vector<Relationship>& rels, std::string_view folder) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const Relationship& r : rels) {
    out += "<Relationship Id=\"";
    AppendEscaped(out, r.id);
    out += "\" Type=\"";
    AppendEscaped(out, r.type);
    out += "\" Target=\"";
    AppendEscaped(out, r.external ? r.target : RelativeTarget(folder, r.target));
    out += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
  }
  out += "</Relationships>";
  return out;
}

}  // namespace tally::sheet::xlsx
