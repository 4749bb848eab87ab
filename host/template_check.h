#pragma once
// `tallyhost template check`: scans a template as a generator would and reports what it found.
// The monthly scan and, with `--summary`, the summary scan (in summary_template_check.cpp).

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "database/connection.h"
#include "run/report_run.h"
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
int CheckSummaryTemplate(const TemplateCheckRequest& request, std::ostream& out);

// After a rejected statement: whether the table is of the kind the generator reads (it has
// the columns given, e.g. Yea and Mon of a summary table). An explanation line naming the
// kind, or "" when the columns are there.
std::string TableKindHint(db::Connection& connection, const std::string& table,
                          const std::vector<std::string>& columns, const std::string& kind);

// Runs trial on a scratch copy of the template (a folder of its own, removed afterwards) and
// prints what it showed: 0 when the run went through, else "Result: refused" with the run's
// own messages (1). trial takes the scratch path.
int PrintTrial(const std::function<run::TrialOutcome(const std::string&)>& trial,
               const std::filesystem::path& file, std::ostream& out);

// "Result: refused" and each refusal's lines, indented; returns 1, the refused status.
int PrintRefused(const std::vector<std::string>& refusals, std::ostream& out);

}  // namespace tally::host
