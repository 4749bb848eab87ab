#include "spreadsheet/xlsx/rule_formula.h"

#include "automation/error.h"
#include "spreadsheet/formula/tokenizer.h"

namespace tally::sheet::xlsx {
namespace {

bool MovePart(int32_t* value, int32_t delta, int32_t max) {
  int64_t v = static_cast<int64_t>(*value) + delta;
  if (v < 1 || v > max) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

std::string MoveRuleFormula(std::string_view text, int32_t rows, int32_t columns,
                            const formula::RowEdit* edit) {
  std::string out(text);
  if (rows == 0 && columns == 0 && (!edit || edit->count == 0)) return out;
  std::vector<formula::Token> tokens;
  try {
    tokens = formula::Tokenize(text);
  } catch (const Error&) {
    return out;
  }
  using Kind = formula::Ref::Kind;
  formula::RewriteReferences(
      text, tokens,
      [&](formula::Ref& ref) {
        if (ref.invalid) return false;
        formula::Ref before = ref;
        const bool single = ref.kind == Kind::Cell;
        const bool abs2 = single ? ref.absRow1 : ref.absRow2;
        const bool absCol2 = single ? ref.absCol1 : ref.absCol2;
        bool ok = true;
        if (ref.kind != Kind::Columns && !single && ref.absRow1 && abs2) {
          // A fixed span shrinks or grows with the edit as a cell formula's does.
          if (edit && !ref.hasSheet) formula::ShiftRef(ref, *edit);
          if (ref.invalid) return true;
        } else if (ref.kind != Kind::Columns) {
          // Absolute rows of this sheet follow the edit; a deleted one leaves the reference.
          auto absolute = [&](int32_t* row) {
            if (!edit || ref.hasSheet) return;
            auto moved = formula::ShiftRow(*row, *edit);
            if (!moved)
              ok = false;
            else
              *row = *moved;
          };
          if (ref.absRow1)
            absolute(&ref.row1);
          else
            ok = ok && MovePart(&ref.row1, rows, formula::kMaxRowsXlsx);
          if (single)
            ref.row2 = ref.row1;
          else if (abs2)
            absolute(&ref.row2);
          else
            ok = ok && MovePart(&ref.row2, rows, formula::kMaxRowsXlsx);
        }
        if (ref.kind != Kind::Rows) {
          if (!ref.absCol1) ok = ok && MovePart(&ref.col1, columns, formula::kMaxColumnsXlsx);
          if (single)
            ref.col2 = ref.col1;
          else if (!absCol2)
            ok = ok && MovePart(&ref.col2, columns, formula::kMaxColumnsXlsx);
        }
        return formula::SettleMove(ref, before, ok);
      },
      &out);
  return out;
}

}  // namespace tally::sheet::xlsx
