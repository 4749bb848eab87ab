#include "spreadsheet/worksheet.h"

#include <algorithm>

#include "automation/error.h"
#include "spreadsheet/application.h"
#include "spreadsheet/clipboard.h"
#include "spreadsheet/format_limits.h"
#include "spreadsheet/formula/shift.h"
#include "spreadsheet/formula_index.h"
#include "spreadsheet/model.h"
#include "spreadsheet/print_preview.h"
#include "spreadsheet/workbook.h"

namespace tally::sheet {
namespace {

[[noreturn]] void Fail(const Worksheet& ws, const std::string& why) {
  throw Error(errc::kApplicationDefined, "Sheet \"" + ws.Name() + "\": " + why);
}

size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Spreadsheets compare sheet names without regard to case.
bool SameName(const std::string& a, const std::string& b) {
  return formula::SameSheetName(a, b);
}

void RenameReferences(Workbook& book, const std::string& oldName, const std::string& newName) {
  for (int32_t i = 1; i <= book.SheetCount(); ++i) {
    SheetData& s = book.Sheet(i).Data();
    EnsureFormulaIndex(s);
    for (const FormulaIndex::Pos& p : s.formulaIndex.otherSheets) {
      Cell* cell = s.FindCell(p.row, p.column);
      if (!cell || cell->kind != CellKind::Formula || !cell->formula) continue;
      std::string out;
      try {
        if (!formula::RenameSheetInFormula(cell->formula->text, oldName, newName, &out)) continue;
      } catch (const Error&) {
        continue;
      }
      cell->formula = MakeFormula(std::move(out), cell->formula->arrayRef);
    }
  }
  for (DefinedName& n : book.Data().names) {
    std::string out;
    try {
      if (formula::RenameSheetInFormula(n.formula, oldName, newName, &out)) n.formula = out;
    } catch (const Error&) {
    }
  }
}

}  // namespace

Worksheet::Worksheet(Workbook* book, std::unique_ptr<SheetData> data)
    : book_(book), data_(std::move(data)) {}

Worksheet::~Worksheet() = default;

const std::string& Worksheet::Name() const {
  return data_->name;
}

void Worksheet::SetName(const std::string& name) {
  book_->ThrowIfClosed();
  if (name == data_->name) return;
  if (name.empty()) Fail(*this, "a sheet name cannot be empty");
  if (CodePoints(name) > 31) Fail(*this, "\"" + name + "\" is longer than 31 characters");
  if (name.find_first_of(":\\/?*[]") != std::string::npos)
    Fail(*this, "\"" + name + "\" holds one of the characters : \\ / ? * [ ]");
  if (name.front() == '\'' || name.back() == '\'')
    Fail(*this, "\"" + name + "\" cannot begin or end with an apostrophe");
  for (int32_t i = 1; i <= book_->SheetCount(); ++i) {
    const Worksheet& other = book_->Sheet(i);
    if (&other != this && SameName(other.Name(), name))
      Fail(*this, "another sheet of the workbook is already named \"" + other.Name() + "\"");
  }
  std::string old = data_->name;
  data_->name = name;
  RenameReferences(*book_, old, name);
}

void Worksheet::Copy(Worksheet& before) {
  book_->ThrowIfClosed();
  if (&before.Parent() != book_) Fail(*this, "copying into another workbook is not supported");
  auto copy = std::make_unique<SheetData>(*data_);
  // "Name (2)", "Name (3)", ... kept within 31 characters.
  for (int n = 2;; ++n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    std::string base = data_->name;
    while (CodePoints(base) + suffix.size() > 31) {
      base.pop_back();
      while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80)
        base.pop_back();
      if (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0xC0)
        base.pop_back();
    }
    std::string candidate = base + suffix;
    bool taken = false;
    for (int32_t i = 1; i <= book_->SheetCount(); ++i)
      if (SameName(book_->Sheet(i).Name(), candidate)) taken = true;
    if (!taken) {
      copy->name = candidate;
      break;
    }
  }
  copy->visibility = Visibility::Visible;
  const std::string copyName = copy->name;
  const int32_t at = book_->IndexOf(before);
  Worksheet& added = book_->InsertSheet(at, std::move(copy));
  // Names local to the copied sheet come along, as the application copies them, and point
  // at the copy where they pointed at the sheet itself.
  const int32_t sourceNow = book_->IndexOf(*this);
  std::vector<DefinedName> local;
  for (const DefinedName& n : book_->Data().names)
    if (n.localSheet == sourceNow - 1) {
      DefinedName d = n;
      d.localSheet = at - 1;
      std::string out;
      try {
        if (formula::RenameSheetInFormula(d.formula, data_->name, copyName, &out)) d.formula = out;
      } catch (const Error&) {
        // a text we cannot read stays as it was
      }
      local.push_back(d);
    }
  auto& names = book_->Data().names;
  names.insert(names.end(), local.begin(), local.end());
  book_->Activate(added);
}

sheet::Range Worksheet::Cells(int32_t row, int32_t column) {
  book_->ThrowIfClosed();
  if (row < 1 || row > MaxRows() || column < 1 || column > MaxColumns())
    Fail(*this, "Cells(" + std::to_string(row) + ", " + std::to_string(column) +
                    ") is outside the sheet (rows 1 to " + std::to_string(MaxRows()) +
                    ", columns 1 to " + std::to_string(MaxColumns()) + ")");
  return sheet::Range(this, Area{row, column, row, column}, RangeKind::Cells);
}

sheet::Range Worksheet::Rows(int32_t row) {
  book_->ThrowIfClosed();
  if (row < 1 || row > MaxRows())
    Fail(*this, "Rows(" + std::to_string(row) + ") is outside the sheet (1 to " +
                    std::to_string(MaxRows()) + ")");
  return sheet::Range(this, Area{row, 1, row, MaxColumns()}, RangeKind::Rows);
}

sheet::Range Worksheet::Rows(std::string_view firstColonLast) {
  book_->ThrowIfClosed();
  std::string text(firstColonLast);
  if (!text.empty() && text.find(':') == std::string::npos) text += ":" + text;
  RangeKind kind;
  Area area = ParseAddress(text, &kind, MaxRows(), MaxColumns());
  if (kind != RangeKind::Rows)
    Fail(*this, "Rows(\"" + std::string(firstColonLast) + "\"): rows such as 6:36 expected");
  return sheet::Range(this, area, kind);
}

sheet::Range Worksheet::Columns(int32_t column) {
  book_->ThrowIfClosed();
  if (column < 1 || column > MaxColumns())
    Fail(*this, "Columns(" + std::to_string(column) + ") is outside the sheet (1 to " +
                    std::to_string(MaxColumns()) + ")");
  return sheet::Range(this, Area{1, column, MaxRows(), column}, RangeKind::Columns);
}

sheet::Range Worksheet::Range(std::string_view address) {
  book_->ThrowIfClosed();
  RangeKind kind;
  Area area = ParseAddress(address, &kind, MaxRows(), MaxColumns());
  return sheet::Range(this, area, kind);
}

void Worksheet::Paste(const sheet::Range& destination) {
  book_->ThrowIfClosed();
  if (&destination.Sheet() != this) Fail(*this, "the paste destination is on another sheet");
  PasteClipboard(book_->Parent().GetClipboard(), *this, destination.Row(), destination.Column());
}

sheet::PageSetup& Worksheet::PageSetup() {
  book_->ThrowIfClosed();
  return data_->pageSetup;
}
const sheet::PageSetup& Worksheet::PageSetup() const {
  book_->ThrowIfClosed();
  return data_->pageSetup;
}

void Worksheet::AddHPageBreak(const sheet::Range& before) {
  book_->ThrowIfClosed();
  const int32_t row = before.Row();
  if (row <= 1) return;  // nothing stands above row 1 to break from
  auto& breaks = data_->rowBreaks;
  auto it = std::lower_bound(breaks.begin(), breaks.end(), row);
  if (it != breaks.end() && *it == row) return;
  const auto limit = MaxPageBreaksOf(book_->Format());
  if (limit && breaks.size() >= *limit) {
    Fail(*this, "the file format holds at most " + std::to_string(*limit) +
                    " horizontal page breaks per sheet");
  }
  breaks.insert(it, row);
}

std::vector<int32_t> Worksheet::HPageBreaks() const {
  return data_->rowBreaks;
}

void Worksheet::PrintPreview() {
  book_->ThrowIfClosed();
  ShowPrintPreview(*this);
}

void Worksheet::ReserveRows(int32_t lastRow) {
  if (lastRow <= 0) return;
  std::vector<RowData>& rows = data_->rows;
  const auto below = std::upper_bound(rows.begin(), rows.end(), lastRow,
                                      [](int32_t n, const RowData& r) { return n < r.index; });
  rows.reserve(static_cast<size_t>(lastRow) + static_cast<size_t>(rows.end() - below));
}

int32_t Worksheet::MaxRows() const {
  return MaxRowsOf(book_->Format());
}
int32_t Worksheet::MaxColumns() const {
  return MaxColumnsOf(book_->Format());
}

}  // namespace tally::sheet
