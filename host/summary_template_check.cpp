// `tallyhost template check --summary`: the summary scan of a template, reported for template
// authors.

#include <ostream>

#include "automation/error.h"

#include "frame/plugin_context.h"
#include "host/template_check.h"
#include "resources/message_table.h"
#include "spreadsheet/range.h"
#include "summary/message_ids.h"
#include "summary/summary_generator.h"
#include "summary/summary_query.h"
#include "summary/template_scan.h"
#include "template/template_format.h"

namespace tally::summary {

namespace {

std::string CellName(int32_t row, int32_t column) {
  return sheet::ColumnName(column) + std::to_string(row);
}

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

std::string Resolved(const std::string& name) {
  return name.empty() ? "not in the catalogue" : name;
}

int CheckSummary(const host::TemplateCheckRequest& request, std::ostream& out) {
  const res::MessageTable& messages = res::SummaryMessages(request.language);
  db::Connection& connection = *request.connection;
  tmpl::FieldCatalogue catalogue(connection, request.table);
  const FieldLookup lookup = [&](const std::string& caption, std::string& type) {
    int16_t length = 0;
    return catalogue.Lookup(caption, type, length);
  };
  // The title as a run with an empty title box would write it.
  const SummaryPeriod period{"yyyy", "mm", ""};
  out << "Template: " << request.file.string() << " (sheet " << Quote(request.sheet->Name())
      << ", summary scan, message table " << request.language << ")\n";
  const SummaryScan scan = ScanSummaryTemplate(*request.sheet, messages, period, lookup,
                                               tmpl::SelectListNamesFor(connection, request.table));
  const SummaryLayout& layout = scan.Layout;
  const std::string& end = messages.Text(msg::kEndMarker);

  out << "Markers:\n";
  if (layout.ColumnCount >= 0) {
    out << "  column end " << Quote(end) << ": " << CellName(1, layout.ColumnCount + 1) << ", "
        << layout.ColumnCount << " columns\n";
  } else {
    out << "  column end " << Quote(end) << ": not found in row 1, columns A..IU\n";
  }
  if (layout.RowCount >= 0) {
    out << "  row end " << Quote(end) << ": " << CellName(layout.RowCount + 1, 1) << ", "
        << layout.RowCount << " rows\n";
  } else {
    out << "  row end " << Quote(end) << ": not found in column A, rows 1..255\n";
  }
  if (layout.ReferenceRow > 0) {
    out << "  base point " << Quote(messages.Text(msg::kBasePoint)) << ": A" << layout.ReferenceRow
        << " (header rows 1.." << layout.ReferenceRow - 1 << ", data-row pattern "
        << layout.ReferenceRow << ", footer rows " << layout.ReferenceRow + 1 << ".."
        << layout.RowCount << ")\n";
  } else {
    out << "  base point " << Quote(messages.Text(msg::kBasePoint))
        << ": none above the row end (every row is read as body rows)\n";
  }

  if (layout.RowCount >= 1 && layout.ColumnCount >= 1) {
    out << "Title cell [" << messages.Text(msg::kTitleCaption)
        << "]: " << (layout.TitleRow ? CellName(layout.TitleRow, layout.TitleColumn) : "none")
        << "\n";
    out << "Captions:\n";
    for (const auto& caption : scan.Captions) {
      out << "  " << CellName(caption.Row, caption.Column) << (caption.Header ? " header" : " body")
          << " [" << caption.Caption << "] -> " << Resolved(caption.Name) << "\n";
    }
    out << "Fields:\n";
    for (const auto& field : layout.Fields) {
      out << "  " << CellName(field.Row, field.Column) << " -> " << field.Name
          << (field.Row < layout.ReferenceRow
                  ? " (header: every data row, column " + sheet::ColumnName(field.Column) + ")"
                  : "")
          << "\n";
    }
    out << "Totals:\n";
    for (const auto& total : layout.Totals) {
      out << "  " << CellName(total.Row, total.Column) << " {" << total.ColumnRef << "}\n";
    }
    out << "Select list: " << layout.SelectList << "\n";
  }

  if (!scan.Accepted()) return host::PrintRefused(scan.Refusals, out);
  // The scan takes any caption and any table; only the database knows whether the statement
  // it builds runs on this table (a summary table has Yea and Mon). Ask with a condition that
  // matches nothing.
  try {
    connection.Execute(SummaryStatement(layout.SelectList, request.table, "1=0", period));
  } catch (const Error& error) {
    out << "The database rejects the summary statement: the generator would end with the "
           "message\n  "
        << error.Report(":") << "\n"
        << host::TableKindHint(connection, request.table, {"Yea", "Mon"}, "summary")
        << "Result: refused\n";
    return 1;
  }
  // Everything else that can fail on the template alone is found by doing it. The title is
  // the one the template's name starts with.
  frame::PluginContext context;
  context.Connection = request.connection;
  context.Messages = &messages;
  context.ResultTable = request.table;
  const std::string stem = request.file.stem().string();
  context.HostTitle = stem.substr(0, stem.find('_'));
  const SummaryGenerator generator(context);
  if (host::PrintTrial(
          [&](const std::string& scratch) {
            return generator.TrialRun(period, request.file.string(), scratch, request.table);
          },
          request.file, out) != 0) {
    return 1;
  }
  out << "Result: accepted\n";
  return 0;
}

}  // namespace

}  // namespace tally::summary

namespace tally::host {

int CheckSummaryTemplate(const TemplateCheckRequest& request, std::ostream& out) {
  return summary::CheckSummary(request, out);
}

}  // namespace tally::host
