#pragma once
// The report template format shared by the monthly and the summary generators: end markers,
// field cells, the bracket walk of expressions, {X} total cells, the field catalogue lookup
// and the column letters used in the formulas the generators write.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/error.h"
#include "automation/variant.h"
#include "database/connection.h"
#include "spreadsheet/worksheet.h"

namespace tally::tmpl {

// Markers are searched for in row 1 and in column A, up to this cell.
inline constexpr int32_t kMarkerSearchLimit = 255;

// A field found in a template: a header field (Name is the database column, FieldType the
// catalogue's type) or a body field (Name is the alias of the computed column).
struct TemplateField {
  std::string Name;
  std::string FieldType;
  int32_t Row = 0;
  int32_t Column = 0;
  friend bool operator==(const TemplateField&, const TemplateField&) = default;
};

// A {X} total cell: ColumnRef is the text between the braces.
struct TemplateTotal {
  int32_t Row = 0;
  int32_t Column = 0;
  std::string ColumnRef;
  friend bool operator==(const TemplateTotal&, const TemplateTotal&) = default;
};

// ---- Cell texts -------------------------------------------------------------------------

// The cell's value as text, leading and trailing blanks removed.
std::string CellText(sheet::Worksheet& sheet, int32_t row, int32_t column);

// Holds "[" or "［" and also "]" or "］", anywhere and in any order.
bool IsFieldCell(std::string_view text);

// The caption of a header field: the text without its first and its last character
// (characters, not bytes: full-width brackets are three bytes each).
std::string HeaderCaption(std::string_view text);

// The text between the braces of a total cell ("{J}" -> "J"); empty when the text is not
// a total cell or the braces hold nothing.
std::string TotalReference(std::string_view text);

// The bracket walk of a body-field expression: at every closing bracket that follows an
// opening bracket of the text, the caption between the most recent opening bracket and it
// is looked up (when not empty); a caption that resolves to a name has every occurrence of
// its text in the expression replaced by the name, brackets kept. "[出勤天數]+[加班天數]"
// becomes "[AttDays]+[OTDays]". Unknown captions stay as written.
using CaptionResolver = std::function<std::string(const std::string& caption)>;
std::string ExpandExpression(std::string_view text, const CaptionResolver& resolve);

// ---- Markers ----------------------------------------------------------------------------

// Row 1, columns 1 to 255: the first cell whose text is endWord gives ColumnCount = its
// column - 1; -1 when there is none. When widths is given it receives the width of every
// column before the marker, rounded half to even.
int16_t FindColumnEnd(sheet::Worksheet& sheet, const std::string& endWord,
                      std::vector<int16_t>* widths = nullptr);

// Column A, rows 1 to 255. In each row, first: when referenceWord is not empty and the text
// equals it, onReference(row) runs (it may change the sheet below; the search reads each row
// after the previous rows' callbacks ran). Then, when the text equals endWord, RowCount =
// row - 1 and the search stops; -1 when there is none. When heights is given it receives the
// height of every row before the marker, rounded half to even.
int16_t FindRowEnd(sheet::Worksheet& sheet, const std::string& endWord,
                   const std::string& referenceWord,
                   const std::function<void(int32_t row)>& onReference,
                   std::vector<int16_t>* heights = nullptr);

// ---- Field scan ---------------------------------------------------------------------------

// How one caption of the scan resolved; for the template check tool and error messages.
struct CaptionResolution {
  int32_t Row = 0;
  int32_t Column = 0;
  std::string Caption;
  std::string Name;  // empty: not in the catalogue
  bool Header = false;
};

struct FieldScan {
  std::vector<TemplateField> Fields;  // header fields first (they lie above the reference row)
  int32_t HeaderFieldCount = 0;
  int32_t SpecialRow = 0;  // the special header caption's cell (monthly [月份], summary [標題])
  int32_t SpecialColumn = 0;
  std::vector<TemplateTotal> Totals;
  std::string SelectList;  // items comma-separated, without a trailing comma
  std::vector<CaptionResolution> Captions;
  // Per field, in Fields order: the cell text as written and its select-list item.
  std::vector<std::string> SourceTexts;
  std::vector<std::string> SelectItems;
};

// How names are written into the select list: the connection's dialect, for the table the
// statement reads. An unset function leaves its text as the template gives it.
struct SelectListNames {
  std::function<std::string(const std::string& column)> Column;
  std::function<std::string(const std::string& expression)> Expression;
  // alias: the plain alias the report reads back; hostText: the alias as the host writes it.
  std::function<std::string(const std::string& alias, const std::string& hostText)> Alias;
};

// The names of the connection's dialect for table (unchanged for the host's databases).
SelectListNames SelectListNamesFor(db::Connection& connection, const std::string& table);

struct FieldScanOptions {
  int32_t RowCount = 0;
  int32_t ColumnCount = 0;
  int32_t ReferenceRow = 0;                          // rows from here down hold body fields
  std::string SpecialCaption;                        // not looked up; its cell is recorded
  std::function<std::string(int32_t column)> Alias;  // the body fields' column alias
  // The alias as the host's statement writes it, when it differs from Alias ("[AS]").
  std::function<std::string(int32_t column)> HostAlias;
  SelectListNames Names;
  // Catalogue lookup: caption -> column name ("" when unknown), the type given back.
  std::function<std::string(const std::string& caption, std::string& fieldType)> Lookup;
};

// Visits rows 1..RowCount, columns 1..ColumnCount. Header fields (above ReferenceRow) add
// their column to the select list; body fields add "expression  AS alias" and their cell is
// emptied; total cells are recorded. Template cells of header fields are left as they are.
FieldScan ScanFields(sheet::Worksheet& sheet, const FieldScanOptions& options);

// ---- Catalogue and letters ----------------------------------------------------------------

// FieldName of the first TableInfo row whose TableName is tableName and whose Info is
// caption; fieldType and fieldLength get that row's FieldType and FieldLength. Empty when
// nothing matches or when tableName is empty; a failing conversion keeps what was read. A
// query the database fails (locked, no catalogue) throws the database's error. Both values
// are passed as parameters.
std::string LookupField(db::Connection& connection, const std::string& caption,
                        std::string& fieldType, int16_t& fieldLength,
                        const std::string& tableName = {});

// The catalogue lookups of one generator run: every caption is one LookupField statement, as
// the host's own code runs them, so that the database's comparison (letter case, trailing
// blanks) decides which catalogue row a caption names.
class FieldCatalogue {
 public:
  FieldCatalogue(db::Connection& connection, std::string tableName);
  // As LookupField: the column name, "" when the caption is unknown; the database's failure
  // is thrown.
  std::string Lookup(const std::string& caption, std::string& fieldType, int16_t& fieldLength);

 private:
  db::Connection* connection_;
  std::string tableName_;
};

// Largest template file a run copies; a bigger one is refused before anything is written.
inline constexpr uint64_t kMaxTemplateBytes = 64ull << 20;

// A template the copy refuses for what its file is (its size, its first bytes), in the
// words the engine uses for a file it cannot read: "PATH: reason".
class TemplateRefused : public Error {
 public:
  using Error::Error;
};

// The refusals of CopyTemplate for what the file is, without copying: Error 53 when it is no
// regular file, TemplateRefused when it is too large or cannot be a workbook.
void CheckTemplateFile(const std::filesystem::path& path);

// Names tried for a report: to, then to with "_2" ... before the extension.
inline constexpr int kMaxReportNameAttempts = 100;

// The template copy made before the spreadsheet opens it. It never replaces a file: when to
// is taken (another export of the same second and head-count), the copy gets the first free
// name of to with "_2", "_3", ... before the extension; the path used is returned. The name
// is taken in one step with the complete copy, so a kill never leaves a partial or empty
// report. Refused before anything is written
// when the template is not a regular file (Error 53), and with TemplateRefused (1004) when
// it is larger than kMaxTemplateBytes or does not begin as a zip or compound file does. Error 76
// when the target folder is missing, 70 when access is denied, 75 for any other failure;
// each names the paths and the system's reason.
std::filesystem::path CopyTemplate(const std::filesystem::path& from,
                                   const std::filesystem::path& to);

// The absolute column reference of a 1-based column, as sum formulas, copy ranges and print
// areas take it: "$A" for 1 ... "$Z" for 26, "$AA" for 27 ... "$XFD" for 16384. Error 5 for
// a number that is no column.
std::string AbsoluteColumnLetters(int32_t column);

}  // namespace tally::tmpl
