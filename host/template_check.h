#pragma once
// `tallyhost template check`: scans a template as a generator would and reports what it found.
// The monthly scan is built in; the summary scan registers itself here (a static registrar in
// its own source file listed in host/link.cmake), and `--summary` runs it.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "database/connection.h"
#include "spreadsheet/worksheet.h"

namespace tally::host {

struct TemplateCheckRequest {
  std::filesystem::path file;
  sheet::Worksheet* sheet = nullptr;  // the template's active sheet, opened in a scratch copy
  std::shared_ptr<db::Connection> connection;
  std::string table;
  int16_t language = 1028;
};

// Prints the findings and every refusal to out; returns 0 when the generator would accept the
// template, 1 when it would refuse it.
using TemplateChecker = std::function<int(const TemplateCheckRequest&, std::ostream& out)>;

bool RegisterSummaryTemplateCheck(TemplateChecker checker);

// After a rejected statement: whether the table is of the kind the generator reads (it has
// the columns given, e.g. Yea and Mon of a summary table). An explanation line naming the
// kind, or "" when the columns are there.
std::string TableKindHint(db::Connection& connection, const std::string& table,
                          const std::vector<std::string>& columns, const std::string& kind);

// "Result: refused" and each refusal's lines, indented; returns 1, the refused status.
int PrintRefused(const std::vector<std::string>& refusals, std::ostream& out);

}  // namespace tally::host
