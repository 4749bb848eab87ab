// tallyhost template check: scans a template the way the generator does, without filling it,
// and prints what the scan found and every reason the generator would refuse the template.

#include <stdlib.h>

#include <exception>
#include <iostream>
#include <map>

#include "automation/calendar.h"
#include "automation/error.h"
#include "automation/registry.h"
#include "automation/variant.h"
#include "database/connection.h"
#include "database/driver_error.h"
#include "database/sql_names.h"
#include "frame/plugin_context.h"
#include "host/cli_text.h"
#include "host/command.h"
#include "host/host_database.h"
#include "host/options.h"
#include "host/template_check.h"
#include "monthly/attendance_query.h"
#include "monthly/message_ids.h"
#include "monthly/monthly_generator.h"
#include "monthly/template_scan.h"
#include "resources/message_table.h"
#include "spreadsheet/application.h"
#include "spreadsheet/range.h"
#include "spreadsheet/workbook.h"
#include "template/template_format.h"

namespace tally::host {

namespace {

const char* const kHelp =
    "Usage: tallyhost template check FILE --db CONN --table TBL [--summary] [--lang N]\n\n"
    "Scans a report template as the generator would, without filling it or changing the\n"
    "file, and prints the end markers, the report area, the row reference point, the\n"
    "settings cells, the header and day fields with the column each caption resolves to in\n"
    "the field catalogue (TableInfo), the total cells and the select list, then every reason\n"
    "the generator would refuse the template, in the generator's own words: the checks are\n"
    "the generator's own (total columns, the reference point and the EmpID field of\n"
    "monthly templates, the title cell of summary ones). The attendance\n"
    "or summary statement is then run once for no employee, so that a column or a table of\n"
    "the wrong kind is found before a real run.\n\n"
    "  FILE         the template (.xls or .xlsx)\n"
    "  --db CONN    the host database: sqlite:PATH or odbc:CONNECTION-STRING\n"
    "  --table TBL  the attendance-result table whose catalogue entries resolve captions\n"
    "  --summary    scan as the summary plug-in (Tallysum) does instead of the monthly one\n"
    "  --lang N     message table: 1028 traditional or 2052 simplified Chinese; default the\n"
    "               user-interface language\n\n"
    "Exit status: 0 accepted, 1 refused, 2 usage error or unreadable file or database.\n";

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

std::string YesNo(bool value) {
  return value ? "yes" : "no";
}

}  // namespace

std::string TableKindHint(db::Connection& connection, const std::string& table,
                          const std::vector<std::string>& columns, const std::string& kind) {
  std::string list;
  for (const std::string& column : columns) list += (list.empty() ? "" : ", ") + column;
  try {
    // The table name comes from the command line: quoted as a name where the database quotes.
    connection.Execute("select " + list + " from " + db::TableRef(connection, table) +
                       " where 1=0");
    return {};
  } catch (const Error&) {
    return "  (" + table + " lacks " + list + ": it is no " + kind + " table)\n";
  }
}

int PrintTrial(const std::function<run::TrialOutcome(const std::string&)>& trial,
               const std::filesystem::path& file, std::ostream& out) {
  namespace fs = std::filesystem;
  // The copy goes where nothing else writes, under the template's own name and extension.
  std::string pattern = (fs::temp_directory_path() / "tally-check.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    throw Error(errc::kPathFileAccessError,
                "Path/File access error: cannot make a scratch folder in " +
                    fs::temp_directory_path().string());
  }
  const fs::path folder = pattern;
  run::TrialOutcome outcome;
  try {
    outcome = trial((folder / file.filename()).string());
  } catch (...) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    throw;
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (outcome.completed && outcome.boxes.empty()) return 0;
  out << "The run on a scratch copy (row inserts, sheet names, a block, the save) ends with:\n";
  return PrintRefused(outcome.boxes, out);
}

int PrintRefused(const std::vector<std::string>& refusals, std::ostream& out) {
  out << "Result: refused\n";
  for (const std::string& refusal : refusals) {
    size_t start = 0;
    for (;;) {
      const size_t stop = refusal.find('\n', start);
      out << "  " << refusal.substr(start, stop - start) << "\n";
      if (stop == std::string::npos) break;
      start = stop + 1;
    }
  }
  return 1;
}

namespace {

std::string ColumnSpan(int32_t count) {
  return count < 1 ? "" : "A.." + sheet::ColumnName(count);
}

int CheckMonthly(const TemplateCheckRequest& request, std::ostream& out) {
  const res::MessageTable& messages = res::MonthlyMessages(request.language);
  db::Connection& connection = *request.connection;
  tmpl::FieldCatalogue catalogue(connection, request.table);
  const monthly::FieldLookup lookup = [&](const std::string& caption, std::string& type) {
    int16_t length = 0;
    return catalogue.Lookup(caption, type, length);
  };

  out << "Template: " << request.file.string() << " (sheet " << Quote(request.sheet->Name())
      << ", monthly scan, message table " << request.language << ")\n";
  monthly::MonthlyScan scan;
  try {
    scan = monthly::ScanMonthlyTemplate(*request.sheet, messages, lookup,
                                        tmpl::SelectListNamesFor(connection, request.table));
  } catch (const Error& error) {
    // The database's own trouble is not the template's: status 2, as for an unreadable file.
    if (db::IsDriverError(error)) throw;
    out << "The scan fails: the generator would end with the message\n  " << error.Report(":")
        << "\n(the totals-row number in column A three rows below the reference point must be a "
           "whole number or empty)\nResult: refused\n";
    return 1;
  }
  const monthly::TemplateLayout& layout = scan.Layout;
  const std::string& end = messages.Text(monthly::msg::kEndMarker);

  out << "Markers:\n";
  if (layout.ColumnCount >= 0) {
    out << "  column end " << Quote(end) << ": " << monthly::CellName(1, layout.ColumnCount + 1)
        << ", " << layout.ColumnCount << " columns " << ColumnSpan(layout.ColumnCount) << "\n";
  } else {
    out << "  column end " << Quote(end) << ": not found in row 1, columns A..IU\n";
  }
  if (layout.RowCount >= 0) {
    out << "  row end " << Quote(end) << ": " << monthly::CellName(layout.RowCount + 1, 1) << ", "
        << layout.RowCount << " rows\n";
  } else {
    out << "  row end " << Quote(end) << ": not found in column A, rows 1..255\n";
  }
  if (layout.ColumnCount >= 1 && layout.RowCount >= 1) {
    out << "  report area: A1:" << monthly::CellName(layout.RowCount, layout.ColumnCount) << "\n";
  }
  // The report keeps the breaks it has and is saved; a sheet simply holds no more, in either
  // format (sheet::MaxPageBreaksOf).
  out << "  page breaks: one before each employee block from the second on; a sheet holds "
         "1,026, so from block 1,028 on blocks start without a page break\n";
  if (layout.ReferenceRow > 0) {
    out << "  row reference point " << Quote(messages.Text(monthly::msg::kReferencePoint)) << ": A"
        << layout.ReferenceRow << " (weekday pattern row " << layout.ReferenceRow
        << ", Saturday row " << layout.SaturdayRow << ", Sunday row " << layout.SundayRow
        << ", totals row " << layout.ReferenceRow + 3 << ")\n";
    out << "  totals from column: " << layout.TotalFromColumn
        << " (field columns right of it get sums in the totals row)\n";
  } else {
    out << "  row reference point " << Quote(messages.Text(monthly::msg::kReferencePoint))
        << ": none above the row end (the day rows cannot be built: the run would fail)\n";
  }

  const int32_t settings = layout.RowCount + 3;
  out << "Settings (column B below the row end):\n"
      << "  B" << settings << " Saturday text: " << Quote(layout.SaturdayText) << "\n"
      << "  B" << settings + 1 << " Sunday text: " << Quote(layout.SundayText) << "\n"
      << "  B" << settings + 2 << " exchanged rest days: " << YesNo(layout.MarkExchangedRest)
      << "\n"
      << "  B" << settings + 3 << " holiday names: " << YesNo(layout.ShowHolidayName) << "\n"
      << "  B" << settings + 4 << " preview after the run: " << YesNo(layout.PreviewAfterRun)
      << "\n";

  if (layout.RowCount >= 1 && layout.ColumnCount >= 1) {
    out << "Month cell [" << messages.Text(monthly::msg::kMonthCaption) << "]: "
        << (layout.MonthRow ? monthly::CellName(layout.MonthRow, layout.MonthColumn) : "none")
        << "\n";
    out << "Header captions:\n";
    for (const auto& caption : scan.Captions) {
      if (!caption.Header) continue;
      out << "  " << monthly::CellName(caption.Row, caption.Column) << " [" << caption.Caption
          << "] -> " << (caption.Name.empty() ? "not in the catalogue" : caption.Name) << "\n";
    }
    out << "Day fields:\n";
    for (size_t f = static_cast<size_t>(layout.HeaderFieldCount); f < layout.Fields.size(); ++f) {
      const auto& field = layout.Fields[f];
      out << "  " << monthly::CellName(field.Row, field.Column) << " " << scan.SourceTexts[f]
          << " -> " << scan.SelectItems[f] << "\n";
      for (const auto& caption : scan.Captions) {
        if (caption.Header || caption.Row != field.Row || caption.Column != field.Column) continue;
        out << "      [" << caption.Caption << "] -> "
            << (caption.Name.empty() ? "not in the catalogue" : caption.Name) << "\n";
      }
    }
    out << "Totals:\n";
    for (const auto& total : layout.Totals) {
      out << "  " << monthly::CellName(total.Row, total.Column) << " {" << total.ColumnRef << "}\n";
    }
    out << "Select list: " << layout.SelectList << "\n";

    for (const auto& total : layout.Totals) {
      if (total.Row >= layout.ReferenceRow && total.Row < layout.ReferenceRow + 3) {
        out << "Warning: total cell " << monthly::CellName(total.Row, total.Column)
            << " stands in a pattern row; it is copied into the day rows as text\n";
      }
    }
  }

  if (scan.Accepted()) {
    // The scan takes any caption; only the database knows whether the statement it builds
    // will run. Ask it with an employee list that matches nobody.
    const Date today = Today();
    const std::string sql = monthly::AttendanceStatement(
        layout.SelectList, db::TableRef(connection, request.table), {}, today, today, "'");
    try {
      connection.Execute(sql);
    } catch (const Error& error) {
      out << "The database rejects the attendance statement: the generator would end with the "
             "message\n  "
          << error.Report(":") << "\n"
          << TableKindHint(connection, request.table, {"EmpID", "WkDate"}, "attendance-result")
          << "Result: refused\n";
      return 1;
    }
    // Everything else that can fail on the template alone is found by doing it.
    frame::PluginContext context;
    context.Connection = request.connection;
    context.Messages = &messages;
    context.ResultTable = request.table;
    context.DateDelimiter = "'";
    monthly::MonthlyPeriod period;  // the longest month, for the most day rows
    period.BeginDate = MakeDate(2024, 1, 1);
    period.EndDate = MakeDate(2024, 1, 31);
    period.DayCount = 31;
    period.YearText = "2024";
    period.MonthText = "1";
    const monthly::MonthlyGenerator generator(context);
    if (PrintTrial(
            [&](const std::string& scratch) {
              return generator.TrialRun(period, request.file.string(), scratch, request.table);
            },
            request.file, out) != 0) {
      return 1;
    }
    out << "Result: accepted\n";
    return 0;
  }
  return PrintRefused(scan.Refusals, out);
}

// Reports are saved in the format the template holds, whatever its name says, so the
// author hears of a name that says otherwise before users get such reports.
void WarnAboutMisleadingName(const std::filesystem::path& file, sheet::FileFormat format,
                             std::ostream& out) {
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool namedXls = ext == ".xls";
  const bool isXls = format == sheet::FileFormat::Xls;
  if (namedXls == isXls || (ext != ".xls" && ext != ".xlsx" && ext != ".xlsm")) return;
  const char* holds = isXls ? ".xls" : ".xlsx";
  out << "warning: " << file.string() << " holds " << holds << " content under a " << ext
      << " name; its reports are saved as " << holds
      << " content under that name, which some programs refuse to open: rename the template "
         "to "
      << file.stem().string() << holds << "\n";
}

int RunTemplate(const std::vector<std::string>& args) {
  if (args.empty()) return UsageFailure("template", "missing subcommand (check)");
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kHelp;
    return 0;
  }
  if (args[0] != "check") {
    return UsageFailure("template", "unknown subcommand " + Quote(args[0]) + " (only \"check\")");
  }
  try {
    const Options options(std::vector<std::string>(args.begin() + 1, args.end()),
                          OptionSpec{{"db", "table", "lang"}, {"summary"}});
    if (options.Has("help")) {
      std::cout << kHelp;
      return 0;
    }
    if (options.Positional().size() != 1) throw UsageError("one template FILE is needed");

    TemplateCheckRequest request;
    request.file = options.Positional()[0];
    request.table = options.Required("table");
    request.language = res::UiLanguage();
    if (auto lang = options.Value("lang")) {
      if (*lang != "1028" && *lang != "2052") throw UsageError("--lang takes 1028 or 2052");
      request.language = static_cast<int16_t>(std::stoi(*lang));
    }
    request.connection = OpenHostDatabase(options.Required("db"));
    // A table the database cannot read would otherwise show as a template without fields.
    try {
      request.connection->Execute("select * from " +
                                  db::TableRef(*request.connection, request.table) + " where 1=0");
    } catch (const Error& error) {
      std::cerr << "tallyhost template check: the table " << Quote(request.table)
                << " cannot be read: " << ErrorText(error) << "\n";
      return 2;
    }

    // The template is read into memory and never saved; what the run's copy refuses first,
    // the check does too.
    tmpl::CheckTemplateFile(request.file);
    sheet::Application app;
    sheet::Workbook& book = app.Open(request.file);
    request.sheet = &book.ActiveSheet();
    WarnAboutMisleadingName(request.file, book.Format(), std::cout);
    if (options.Has("summary")) return CheckSummaryTemplate(request, std::cout);
    return CheckMonthly(request, std::cout);
  } catch (const UsageError& error) {
    return UsageFailure("template check", error.what());
  } catch (const Error& error) {
    std::cerr << "tallyhost template check: " << ErrorText(error) << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "tallyhost template check: " << error.what() << "\n";
    return 2;
  }
}

}  // namespace

static bool registered = RegisterCommand(
    {"template", "check a report template the way the generators read it", RunTemplate});

}  // namespace tally::host
