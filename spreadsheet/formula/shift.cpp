#include "spreadsheet/formula/shift.h"

#include <algorithm>

namespace tally::sheet::formula {
namespace {

// The span [first, last] after the edit; false when nothing of it is left.
bool ShiftSpan(int32_t* first, int32_t* last, const RowEdit& e) {
  int32_t a = std::min(*first, *last), b = std::max(*first, *last);
  if (e.count > 0) {
    if (a >= e.at) a += e.count;
    if (b >= e.at) b += e.count;
    if (a > e.maxRows) return false;
    b = std::min(b, e.maxRows);
  } else if (e.count < 0) {
    int32_t d = e.at, end = e.at - e.count - 1, k = -e.count;
    int32_t na = a < d ? a : (a > end ? a - k : d);
    int32_t nb = b < d ? b : (b > end ? b - k : d - 1);
    if (nb < na) return false;
    a = na, b = nb;
  }
  *first = a, *last = b;
  return true;
}

bool OffsetPart(int32_t* value, bool abs, int32_t delta, int32_t max) {
  if (abs || delta == 0) return true;
  int64_t v = static_cast<int64_t>(*value) + delta;
  if (v < 1 || v > max) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

std::optional<int32_t> ShiftRow(int32_t row, const RowEdit& e) {
  if (e.count > 0) {
    if (row < e.at) return row;
    if (static_cast<int64_t>(row) + e.count > e.maxRows) return std::nullopt;
    return row + e.count;
  }
  if (e.count < 0) {
    int32_t end = e.at - e.count - 1;
    if (row < e.at) return row;
    if (row <= end) return std::nullopt;
    return row + e.count;
  }
  return row;
}

std::optional<Area> ShiftArea(const Area& area, const RowEdit& e) {
  Area out = area;
  if (!ShiftSpan(&out.firstRow, &out.lastRow, e)) return std::nullopt;
  return out;
}

bool ShiftRef(Ref& ref, const RowEdit& e) {
  if (ref.invalid || ref.kind == Ref::Kind::Columns || e.count == 0) return false;
  if (ref.kind == Ref::Kind::Cell) {
    auto row = ShiftRow(ref.row1, e);
    if (!row) {
      ref.invalid = true;
      return true;
    }
    if (*row == ref.row1) return false;
    ref.row1 = ref.row2 = *row;
    return true;
  }
  int32_t a = ref.row1, b = ref.row2;
  bool swapped = a > b;
  if (!ShiftSpan(&a, &b, e)) {
    ref.invalid = true;
    return true;
  }
  if (swapped) std::swap(a, b);
  if (a == ref.row1 && b == ref.row2) return false;
  ref.row1 = a, ref.row2 = b;
  return true;
}

namespace {

// Whether the edit moves the reference's rows: it names the edited sheet, or none while the
// formula is on it. 3-D spans keep their rows.
bool OnEditedSheet(const Ref& ref, bool formulaOnEditedSheet, std::string_view editedSheet) {
  if (!ref.hasSheet) return formulaOnEditedSheet;
  return ref.lastSheet.empty() && SameSheetName(ref.sheet, editedSheet);
}

}  // namespace

bool ShiftFormulaRows(std::string_view formula, std::string_view formulaSheet,
                      std::string_view editedSheet, const RowEdit& edit, std::string* out) {
  if (edit.count == 0) return false;
  bool sameSheet = SameSheetName(formulaSheet, editedSheet);
  std::vector<Token> tokens = Tokenize(formula);
  return RewriteReferences(
      formula, tokens,
      [&](Ref& ref) { return OnEditedSheet(ref, sameSheet, editedSheet) && ShiftRef(ref, edit); },
      out);
}

bool ShiftFormulaBand(std::string_view formula, std::string_view formulaSheet,
                      std::string_view editedSheet, const BandEdit& edit, std::string* out) {
  if (edit.rows.count == 0) return false;
  bool sameSheet = SameSheetName(formulaSheet, editedSheet);
  std::vector<Token> tokens = Tokenize(formula);
  return RewriteReferences(
      formula, tokens,
      [&](Ref& ref) {
        if (!OnEditedSheet(ref, sameSheet, editedSheet)) return false;
        if (ref.kind == Ref::Kind::Rows || ref.kind == Ref::Kind::Columns) return false;
        if (std::min(ref.col1, ref.col2) < edit.firstColumn ||
            std::max(ref.col1, ref.col2) > edit.lastColumn)
          return false;
        return ShiftRef(ref, edit.rows);
      },
      out);
}

std::optional<Area> ShiftAreaInBand(const Area& area, const BandEdit& edit) {
  if (area.firstColumn < edit.firstColumn || area.lastColumn > edit.lastColumn) return area;
  return ShiftArea(area, edit.rows);
}

bool SettleMove(Ref& ref, const Ref& before, bool ok) {
  if (!ok) {
    ref = before;
    ref.invalid = true;
    return true;
  }
  return ref.row1 != before.row1 || ref.row2 != before.row2 || ref.col1 != before.col1 ||
         ref.col2 != before.col2;
}

std::string OffsetFormula(std::string_view formula, int32_t rows, int32_t columns, int32_t maxRows,
                          int32_t maxColumns) {
  std::string result(formula);
  if (rows == 0 && columns == 0) return result;
  std::vector<Token> tokens = Tokenize(formula);
  RewriteReferences(
      formula, tokens,
      [&](Ref& ref) {
        if (ref.invalid) return false;
        bool ok = true;
        bool rowsMove = ref.kind != Ref::Kind::Columns;
        bool colsMove = ref.kind != Ref::Kind::Rows;
        Ref before = ref;
        if (rowsMove) {
          ok = ok && OffsetPart(&ref.row1, ref.absRow1, rows, maxRows);
          ok = ok && OffsetPart(&ref.row2, ref.kind == Ref::Kind::Cell ? ref.absRow1 : ref.absRow2,
                                rows, maxRows);
        }
        if (colsMove) {
          ok = ok && OffsetPart(&ref.col1, ref.absCol1, columns, maxColumns);
          ok = ok && OffsetPart(&ref.col2, ref.kind == Ref::Kind::Cell ? ref.absCol1 : ref.absCol2,
                                columns, maxColumns);
        }
        return SettleMove(ref, before, ok);
      },
      &result);
  return result;
}

bool RenameSheetInFormula(std::string_view formula, std::string_view oldName,
                          std::string_view newName, std::string* out) {
  std::vector<Token> tokens = Tokenize(formula);
  return RewriteReferences(
      formula, tokens,
      [&](Ref& ref) {
        if (!ref.hasSheet) return false;
        bool changed = false;
        if (SameSheetName(ref.sheet, oldName)) {
          ref.sheet = std::string(newName);
          changed = true;
        }
        if (!ref.lastSheet.empty() && SameSheetName(ref.lastSheet, oldName)) {
          ref.lastSheet = std::string(newName);
          changed = true;
        }
        return changed;
      },
      out);
}

Reach ReachOf(std::string_view formula) {
  return ReachOf(Tokenize(formula));
}

Reach ReachOf(const std::vector<Token>& tokens) {
  Reach reach;
  for (const Token& t : tokens) {
    if (t.kind != TokenKind::Reference) continue;
    const Ref& ref = t.ref;
    if (ref.hasSheet) {
      reach.otherSheets = true;
      continue;
    }
    if (ref.invalid || ref.kind == Ref::Kind::Columns) continue;
    reach.lastRow = std::max({reach.lastRow, ref.row1, ref.row2});
  }
  return reach;
}

}  // namespace tally::sheet::formula
