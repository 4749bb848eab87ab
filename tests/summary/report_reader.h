#pragma once
// What openpyxl or xlrd read from a report workbook (read_report.py), for the assertions.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tally::testing {

struct ReadCell {
  char type = 0;  // 'n' number, 's' text, 'b' boolean, 'f' formula, 'd' date
  std::string value;
};

struct ReadSheet {
  std::map<std::string, ReadCell> cells;  // "B1" -> cell
  std::map<int, double> heights;
  std::string printTitles;
  std::string paperSize;
  std::string orientation;
  std::map<std::string, std::string> formulas;  // from LibreOffice's copy of an .xls file
};

struct ReadBook {
  std::vector<std::string> sheets;
  std::string active;
  std::map<std::string, ReadSheet> bySheet;
  // The first sheet as LibreOffice computes it ("F26" -> "462"), with computed = true.
  std::map<std::string, std::string> computed;

  const ReadSheet& Sheet(const std::string& name) const;
  // The cell's value as text, "" when the cell is empty.
  std::string Text(const std::string& sheet, const std::string& address) const;
  // The formula of the cell as the reader gives it: openpyxl for .xlsx, LibreOffice for .xls.
  std::string Formula(const std::string& sheet, const std::string& address) const;
};

// Runs /usr/bin/python3 read_report.py on the file; with libreoffice an .xls file is also
// converted by LibreOffice for its formulas, print titles and page settings; with computed
// LibreOffice computes the first sheet's formulas. Fails the test when the reader fails.
ReadBook ReadReport(const std::filesystem::path& file, bool libreoffice = false,
                    bool computed = false);

// "C" for 3, "AA" for 27.
std::string Letters(int column);
std::string Cell(int column, int row);

}  // namespace tally::testing
