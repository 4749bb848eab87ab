/*
 * Reads a report workbook through an external Python script and turns its tab-separated output
 * into a ReadBook that assertions can query. The first field of a line chooses which part of the
 * book it fills; lines of another kind, or with too few fields, are passed over. Lookups of an
 * absent sheet or cell give empty results, so a missing value shows up as a failed comparison.
 * Letters and Cell build the addresses used as lookup keys.
 */
#include "tests/summary/report_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/common/shell_command.h"

namespace tally::testing {

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  // getline yields no field after a final tab. For a cell with an empty value, the line would
  // split into four fields and fail the size check of five.
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

}  // namespace

const ReadSheet& ReadBook::Sheet(const std::string& name) const {
  // Static, so the reference returned for an unknown sheet stays valid after the call.
  static const ReadSheet kNone;
  auto it = bySheet.find(name);
  return it == bySheet.end() ? kNone : it->second;
}

std::string ReadBook::Text(const std::string& sheet, const std::string& address) const {
  const auto& cells = Sheet(sheet).cells;
  auto it = cells.find(address);
  return it == cells.end() ? std::string() : it->second.value;
}

std::string ReadBook::Formula(const std::string& sheet, const std::string& address) const {
  const ReadSheet& read = Sheet(sheet);
  // A formula from LibreOffice's copy goes first; otherwise the cell's own value counts if its
  // type is 'f'.
  if (auto it = read.formulas.find(address); it != read.formulas.end()) return it->second;
  auto it = read.cells.find(address);
  return it != read.cells.end() && it->second.type == 'f' ? it->second.value : std::string();
}

ReadBook ReadReport(const std::filesystem::path& file, bool libreoffice, bool computed) {
  const std::string command = std::string("/usr/bin/python3 ") + ShellQuoted(TALLY_READ_REPORT) +
                              (libreoffice ? " --libreoffice" : "") +
                              (computed ? " --computed " : " ") + ShellQuoted(file.string());
  ReadBook book;
  const CommandResult result = RunCommand(command);
  if (result.status != 0) {
    // This failure does not stop the reading: the caller still gets a book with whatever lines
    // were printed.
    ADD_FAILURE() << command << " failed with status " << result.status;
  }
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto f = SplitTabs(line);
    if (f.empty()) continue;
    if (f[0] == "sheets" && f.size() >= 2) {
      std::istringstream names(f[1]);
      std::string name;
      while (std::getline(names, name, '|')) book.sheets.push_back(name);
    } else if (f[0] == "active" && f.size() >= 2) {
      book.active = f[1];
    } else if (f[0] == "cell" && f.size() >= 5) {
      book.bySheet[f[1]].cells[f[2]] = ReadCell{f[3].empty() ? '?' : f[3][0], f[4]};
    } else if (f[0] == "computed" && f.size() >= 3) {
      book.computed[f[1]] = f[2];
    } else if (f[0] == "lo.cell" && f.size() >= 5) {
      book.bySheet[f[1]].formulas[f[2]] = f[4];
    } else if (f[0] == "height" && f.size() >= 4) {
      book.bySheet[f[1]].heights[std::stoi(f[2])] = std::stod(f[3]);
    } else if ((f[0] == "titles" || f[0] == "lo.titles") && f.size() >= 3) {
      book.bySheet[f[1]].printTitles = f[2];
    } else if ((f[0] == "page" || f[0] == "lo.page") && f.size() >= 4) {
      book.bySheet[f[1]].paperSize = f[2];
      book.bySheet[f[1]].orientation = f[3];
    }
  }
  return book;
}

std::string Letters(int column) {
  std::string letters;
  while (column > 0) {
    // Columns have no zero digit, hence the minus one. For 28, rest is 1 (B) and column becomes 1,
    // which gives A: "AB". For 26, rest is 25 (Z) and column becomes 0. Zero or less gives "".
    const int rest = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + rest));
    column = (column - 1) / 26;
  }
  return letters;
}

std::string Cell(int column, int row) {
  return Letters(column) + std::to_string(row);
}

}  // namespace tally::testing
