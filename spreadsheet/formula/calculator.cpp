#include "spreadsheet/formula/calculator.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <unordered_map>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "spreadsheet/formula/fn_support.h"
#include "spreadsheet/formula/functions.h"
#include "spreadsheet/formula/operators.h"
#include "spreadsheet/formula/parser.h"
#include "spreadsheet/formula/tokenizer.h"

namespace tally::sheet::formula {
namespace {

constexpr int32_t kMaxRow = kMaxRowsXlsx;
constexpr int32_t kMaxCol = kMaxColumnsXlsx;
constexpr int kMaxNesting = 200;  // formulas evaluated inside another (INDIRECT, OFFSET)

Value StoredValue(const Cell& c) {
  CellKind k = c.kind == CellKind::Formula ? c.result : c.kind;
  switch (k) {
    case CellKind::Number:
      return Value::Number(c.number);
    case CellKind::Text:
      return Value::Text(c.text.str());
    case CellKind::Bool:
      return Value::Bool(c.number != 0);
    case CellKind::Error:
      return Value::Error(ErrFromText(c.text).value_or(Err::Value));
    default:
      return Value();
  }
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  size_t p = text.find_first_not_of(' ');
  if (p == std::string_view::npos || text.size() - p < word.size()) return false;
  return SameLetters(text.substr(p, word.size()), word) &&
         (p + word.size() == text.size() || text[p + word.size()] == '(' ||
          text[p + word.size()] == ' ');
}

}  // namespace

struct Calculator::Impl : CallContext {
  // A report has one node per formula cell, so the result is held as a cell holds its value:
  // kind, error, number and text. Array results and the reason a formula has none are rare
  // and kept beside the nodes (arrays, whyOf).
  struct Node {
    Cell* cell = nullptr;
    int32_t sheet = 0, row = 0, col = 0;
    uint32_t shape = kNoShape;
    enum class State : uint8_t { Pending, Busy, Done } state = State::Pending;
    bool circular = false, isVolatile = false, unknown = false;
    Value::Kind kind = Value::Kind::Blank;  // Array: the value is in `arrays`
    Err err = Err::Value;
    double num = 0;
    CellText text;
  };
  static_assert(sizeof(Node) <= 48, "one node per formula cell of a report");
  // Copies of one formula (a template's row pasted down) differ only in their relative
  // references: they share one parsed tree, whose references are moved by the copy's offset
  // from the first one's cell when evaluated.
  static constexpr uint32_t kNoShape = UINT32_MAX;
  // The tree is parsed at the first copy's evaluation and dropped after the last one's.
  struct Shape {
    Expr expr;
    bool parsed = false;
    uint32_t pending = 0;      // copies still to evaluate
    int32_t row = 0, col = 0;  // the cell the tree was parsed for
  };
  struct NameEntry {
    const DefinedName* def = nullptr;
    bool parsed = false, busy = false;
    Expr expr;
  };

  std::vector<SheetData*> sheets;
  const std::vector<DefinedName>& names;
  std::vector<Node> nodes;
  std::map<uint32_t, Value> arrays;                 // by node, results of Kind::Array
  std::unordered_map<uint32_t, std::string> whyOf;  // by node, why an unknown one has no result
  // Per sheet, which cells hold a formula node, by the cell's place in the model
  // (rowBase[sheet][row position] + the cell's position in its row): one bit a cell and a
  // count per 64 of them, so a report's millions of cells cost a few hundred KB. Nodes are
  // numbered in that order, from firstNode[sheet] on.
  static constexpr uint32_t kNoNode = UINT32_MAX;
  struct FormulaCells {
    std::vector<uint64_t> bits;
    std::vector<uint32_t> before;  // formula cells in the words ahead of each word
    uint32_t firstNode = 0;
  };
  std::vector<std::vector<uint32_t>> rowBase;
  std::vector<FormulaCells> formulaCells;
  // Per sheet, per column: the formula nodes by row, for the formulas inside an area.
  std::vector<std::vector<std::pair<int32_t, std::vector<std::pair<int32_t, uint32_t>>>>> byColumn;
  std::vector<int32_t> lastRow, lastCol;
  std::vector<NameEntry> nameEntries;
  std::vector<Outcome> outcomes;
  bool outcomesBuilt = false;
  std::vector<Token> tokens;
  std::vector<Shape> shapes;
  std::unordered_map<std::string, uint32_t> shapeByKey;
  std::string shapeKey;
  double now = 0;

  // The formula being evaluated.
  uint32_t current = 0;
  bool unknown = false;
  bool isVolatile = false;
  std::string why;
  bool arrayMode = false;
  int32_t shiftRow = 0, shiftCol = 0;  // of the tree being evaluated from its shape's cell
  int nesting = 0;
  std::vector<uint32_t> evalStack;  // formulas being evaluated, outermost first

  Impl(const std::vector<SheetData*>& s, const std::vector<DefinedName>& n, bool d1904)
      : sheets(s), names(n) {
    date1904 = d1904;
    for (const DefinedName& d : names) {
      NameEntry e;
      e.def = &d;
      nameEntries.push_back(std::move(e));
    }
    auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    now = (double(t) + double(local.tm_gmtoff)) / 86400.0 + 25569.0 - (d1904 ? 1462 : 0);
  }

  // ---- the book ----

  static bool IsFormula(const Cell& c) {
    return c.kind == CellKind::Formula && c.formula && !c.formula->text.empty();
  }

  void Collect() {
    size_t count = 0;
    rowBase.resize(sheets.size());
    formulaCells.resize(sheets.size());
    for (size_t s = 0; s < sheets.size(); ++s) {
      uint32_t cells = 0;
      rowBase[s].reserve(sheets[s]->rows.size());
      for (const RowData& r : sheets[s]->rows) {
        rowBase[s].push_back(cells);
        cells += uint32_t(r.cells.size());
        for (const Cell& c : r.cells) count += IsFormula(c);
      }
      formulaCells[s].bits.assign((size_t(cells) + 63) / 64, 0);
    }
    nodes.reserve(count);
    byColumn.resize(sheets.size());
    lastRow.assign(sheets.size(), 0);
    lastCol.assign(sheets.size(), 0);
    for (size_t s = 0; s < sheets.size(); ++s) {
      std::vector<std::vector<std::pair<int32_t, uint32_t>>> cols;  // by column: (row, node)
      uint32_t flat = 0;
      FormulaCells& marks = formulaCells[s];
      marks.firstNode = uint32_t(nodes.size());
      for (RowData& r : sheets[s]->rows) {
        if (r.HasCells()) {  // blanks count as used, as the sheet's own LastRow has them
          lastRow[s] = r.index;
          lastCol[s] = std::max(lastCol[s], r.LastColumn());
        }
        for (Cell& c : r.cells) {
          uint32_t at = flat++;
          if (!IsFormula(c)) continue;
          uint32_t id = uint32_t(nodes.size());
          Node& node = nodes.emplace_back();
          node.sheet = int32_t(s);
          node.row = r.index;
          node.col = c.column;
          node.cell = &c;
          marks.bits[at / 64] |= uint64_t{1} << (at % 64);
          if (cols.size() <= size_t(c.column)) cols.resize(size_t(c.column) + 1);
          cols[size_t(c.column)].emplace_back(r.index, id);
        }
      }
      marks.before.resize(marks.bits.size());
      uint32_t counted = 0;
      for (size_t w = 0; w < marks.bits.size(); ++w) {
        marks.before[w] = counted;
        counted += uint32_t(std::popcount(marks.bits[w]));
      }
      for (size_t col = 0; col < cols.size(); ++col)
        if (!cols[col].empty()) byColumn[s].emplace_back(int32_t(col), std::move(cols[col]));
    }
  }

  std::optional<int32_t> SheetIndex(std::string_view name) const {
    for (size_t i = 0; i < sheets.size(); ++i)
      if (SameSheetName(sheets[i]->name, name)) return int32_t(i);
    return std::nullopt;
  }

  // A reference as written, resolved against the book from the formula's own sheet.
  enum class Bound : uint8_t { Ok, OtherBook, Invalid };
  // The area a reference covers on its first sheet (`last`: its last sheet), with its relative
  // parts moved by dRow, dCol.
  Bound Bounds(const Ref& written, int32_t ownSheet, int32_t dRow, int32_t dCol, Area3& a,
               int32_t& last) {
    if (written.invalid) return Bound::Invalid;
    Ref shifted;
    const Ref* rp = &written;
    if (dRow != 0 || dCol != 0) {
      shifted.kind = written.kind;
      shifted.row1 = written.row1 + (written.absRow1 ? 0 : dRow);
      shifted.row2 = written.row2 + (written.absRow2 ? 0 : dRow);
      shifted.col1 = written.col1 + (written.absCol1 ? 0 : dCol);
      shifted.col2 = written.col2 + (written.absCol2 ? 0 : dCol);
      rp = &shifted;
    }
    const Ref& r = *rp;
    if (written.hasSheet && written.sheet.starts_with("[")) return Bound::OtherBook;
    int32_t first = ownSheet;
    last = ownSheet;
    if (written.hasSheet) {
      auto f = SheetIndex(written.sheet);
      if (!f) return Bound::Invalid;
      first = last = *f;
      if (!written.lastSheet.empty()) {
        auto b = SheetIndex(written.lastSheet);
        if (!b) return Bound::Invalid;
        last = *b;
        if (last < first) std::swap(first, last);
      }
    }
    a = Area3{first, r.row1, r.col1, r.row1, r.col1};
    switch (r.kind) {
      case Ref::Kind::Cell:
        break;
      case Ref::Kind::Area:
        a.r1 = std::min(r.row1, r.row2), a.r2 = std::max(r.row1, r.row2);
        a.c1 = std::min(r.col1, r.col2), a.c2 = std::max(r.col1, r.col2);
        break;
      case Ref::Kind::Rows:
        a.r1 = std::min(r.row1, r.row2), a.r2 = std::max(r.row1, r.row2);
        a.c1 = 1, a.c2 = kMaxCol;
        break;
      case Ref::Kind::Columns:
        a.c1 = std::min(r.col1, r.col2), a.c2 = std::max(r.col1, r.col2);
        a.r1 = 1, a.r2 = kMaxRow;
        break;
    }
    return Bound::Ok;
  }

  Value Resolve(const Ref& written, int32_t ownSheet, int32_t dRow = 0, int32_t dCol = 0) {
    Area3 a;
    int32_t last = 0;
    switch (Bounds(written, ownSheet, dRow, dCol, a, last)) {
      case Bound::Ok:
        break;
      case Bound::OtherBook:
        return Value();
      case Bound::Invalid:
        return Value::Error(Err::Ref);
    }
    int32_t first = a.sheet;
    Value v = Value::Ref(a);
    for (int32_t s = first + 1; s <= last; ++s) {
      a.sheet = s;
      v.areas.push_back(a);
    }
    return v;
  }

  NameEntry* FindName(std::string_view written, int32_t ownSheet) {
    int32_t scope = ownSheet;
    std::string_view name = written;
    bool explicitSheet = false;
    if (size_t bang = written.rfind('!'); bang != std::string_view::npos) {
      std::string_view sheet = written.substr(0, bang);
      if (sheet.size() >= 2 && sheet.front() == '\'') sheet = sheet.substr(1, sheet.size() - 2);
      auto s = SheetIndex(sheet);
      if (!s) return nullptr;
      scope = *s;
      explicitSheet = true;
      name = written.substr(bang + 1);
    }
    NameEntry* global = nullptr;
    for (NameEntry& e : nameEntries) {
      if (!SameLetters(e.def->name, name)) continue;
      if (e.def->localSheet == scope) return &e;
      if (e.def->localSheet < 0) global = &e;
    }
    return explicitSheet ? nullptr : global;
  }

  // ---- dependencies ----

  void AreaNodes(const Area3& a, std::vector<uint32_t>& out) {
    if (a.sheet < 0 || size_t(a.sheet) >= byColumn.size()) return;
    const auto& cols = byColumn[a.sheet];
    auto it = std::lower_bound(cols.begin(), cols.end(), a.c1,
                               [](const auto& e, int32_t c) { return e.first < c; });
    for (; it != cols.end() && it->first <= a.c2; ++it) {
      const auto& rows = it->second;
      auto r = std::lower_bound(rows.begin(), rows.end(), a.r1,
                                [](const auto& e, int32_t row) { return e.first < row; });
      for (; r != rows.end() && r->first <= a.r2; ++r) out.push_back(r->second);
    }
  }

  void TextDeps(std::string_view text, int32_t sheet, std::vector<uint32_t>& out, int depth) {
    // One vector for the formulas themselves, kept from one to the next; names get their own.
    std::vector<Token> own;
    std::vector<Token>& toks = depth == 0 ? tokens : own;
    try {
      Tokenize(text, toks);
    } catch (const Error&) {
      return;
    }
    if (depth == 0) AssignShape(text, toks);
    for (const Token& t : toks) {
      if (t.kind == TokenKind::Reference) {
        Area3 a;
        int32_t last = 0;
        if (Bounds(t.ref, sheet, 0, 0, a, last) != Bound::Ok) continue;
        for (; a.sheet <= last; ++a.sheet) AreaNodes(a, out);
      } else if (t.kind == TokenKind::Name && depth < 8) {
        NameEntry* e = FindName(text.substr(t.begin, t.end - t.begin), sheet);
        if (e) {
          int32_t own = e->def->localSheet >= 0 ? e->def->localSheet : sheet;
          TextDeps(e->def->formula, own, out, depth + 1);
        }
      }
    }
  }

  // The shape of the formula being pushed: its text with the relative parts of references
  // written as offsets from its own cell.
  uint32_t pushing = 0;
  void AssignShape(std::string_view text, const std::vector<Token>& toks) {
    Node& node = nodes[pushing];
    std::string& key = shapeKey;
    key.clear();
    uint32_t at = 0;
    auto part = [&](char tag, int32_t v, bool abs, int32_t own) {
      key += tag;
      key += abs ? '$' : '~';
      char digits[16];
      auto end = std::to_chars(digits, digits + sizeof digits, abs ? v : v - own).ptr;
      key.append(digits, end);
    };
    // Texts carry their length, so no formula's characters can pass for another's reference.
    auto verbatim = [&](std::string_view piece) {
      char digits[24];
      key.append(digits, std::to_chars(digits, digits + sizeof digits, piece.size()).ptr);
      key += ':';
      key.append(piece);
    };
    for (const Token& t : toks) {
      if (t.kind != TokenKind::Reference || t.ref.invalid) continue;
      verbatim(text.substr(at, t.begin - at));
      at = t.end;
      const Ref& r = t.ref;
      if (r.hasSheet) verbatim(r.sheet), verbatim(r.lastSheet);
      key += char('0' + int(r.kind) + (r.hasSheet ? 4 : 0));
      if (r.kind != Ref::Kind::Columns) part('r', r.row1, r.absRow1, node.row);
      if (r.kind != Ref::Kind::Rows) part('c', r.col1, r.absCol1, node.col);
      if (r.kind == Ref::Kind::Area || r.kind == Ref::Kind::Rows)
        part('r', r.row2, r.absRow2, node.row);
      if (r.kind == Ref::Kind::Area || r.kind == Ref::Kind::Columns)
        part('c', r.col2, r.absCol2, node.col);
    }
    verbatim(text.substr(at));
    auto [it, fresh] = shapeByKey.try_emplace(key, uint32_t(shapes.size()));
    if (fresh) shapes.emplace_back();
    node.shape = it->second;
    ++shapes[node.shape].pending;
  }

  // Depth-first over the static references: every formula after those it reads; the
  // formulas on a circle are marked.
  std::vector<uint32_t> Order() {
    std::vector<uint32_t> order;
    order.reserve(nodes.size());
    enum : uint8_t { White, Gray, Black };
    std::vector<uint8_t> color(nodes.size(), White);
    // Every frame's dependencies lie on one stack above those of the frame below it.
    struct Frame {
      uint32_t node;
      size_t begin, end, next;
    };
    std::vector<Frame> stack;
    std::vector<uint32_t> deps;
    for (uint32_t start = 0; start < nodes.size(); ++start) {
      if (color[start] != White) continue;
      auto push = [&](uint32_t n) {
        size_t begin = deps.size();
        pushing = n;
        TextDeps(nodes[n].cell->formula->text, nodes[n].sheet, deps, 0);
        color[n] = Gray;
        stack.push_back(Frame{n, begin, deps.size(), begin});
      };
      push(start);
      while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.end) {
          uint32_t d = deps[top.next++];
          if (color[d] == White) {
            push(d);
          }
          // A static circle is no circle until evaluation reads around it (COLUMNS(A:D)
          // in column B reads no values); Evaluate finds the real ones.
          continue;
        }
        color[top.node] = Black;
        order.push_back(top.node);
        deps.resize(top.begin);
        stack.pop_back();
      }
    }
    return order;
  }

  // ---- evaluation ----

  void Evaluate(uint32_t id) {
    Node& n = nodes[id];
    if (n.state != Node::State::Pending) return;
    n.state = Node::State::Busy;
    evalStack.push_back(id);
    // Saved for formulas evaluated while another one is (dynamic references).
    auto saved =
        std::make_tuple(current, unknown, isVolatile, std::move(why), arrayMode, CallContext::sheet,
                        CallContext::row, CallContext::col, shiftRow, shiftCol);
    current = id;
    unknown = false;
    isVolatile = false;
    why.clear();
    CallContext::sheet = n.sheet;
    CallContext::row = n.row;
    CallContext::col = n.col;
    arrayMode = !n.cell->formula->arrayRef.empty();
    Expr own;
    const Expr* ep = &own;
    if (n.shape != kNoShape) {
      Shape& sh = shapes[n.shape];
      if (!sh.parsed) {
        sh.expr = Parse(n.cell->formula->text);
        sh.parsed = true;
        sh.row = n.row;
        sh.col = n.col;
      }
      ep = &sh.expr;
      shiftRow = n.row - sh.row;
      shiftCol = n.col - sh.col;
    } else {
      own = Parse(n.cell->formula->text);
      shiftRow = shiftCol = 0;
    }
    const Expr& e = *ep;
    Value v;
    if (!e.error.empty()) {
      unknown = true;
      why = "cannot read the formula: " + e.error;
    } else {
      v = Eval(e, e.root);
    }
    // Reading the cell a reference result points at may meet more (circles, no results).
    Value result;
    if (arrayMode) {
      result = v.IsRef() ? GridValue(v) : std::move(v);
    } else {
      result = Final(v);
    }
    evalStack.pop_back();
    Node& m = nodes[id];
    if (m.shape != kNoShape && --shapes[m.shape].pending == 0) shapes[m.shape].expr = Expr();
    m.unknown = unknown;
    m.isVolatile = isVolatile;
    // Every formula on a circle gets the error the spreadsheet application gives it.
    if (m.circular) {
      result = Value::Error(Err::Value);
      m.unknown = false;
    }
    SetResult(id, std::move(result));
    if (m.unknown) whyOf[id] = std::move(why);
    m.state = Node::State::Done;
    bool innerVolatile = isVolatile;
    std::tie(current, unknown, isVolatile, why, arrayMode, CallContext::sheet, CallContext::row,
             CallContext::col, shiftRow, shiftCol) = std::move(saved);
    isVolatile = isVolatile || innerVolatile;
  }

  void SetResult(uint32_t id, Value v) {
    Node& n = nodes[id];
    n.kind = v.kind;
    n.err = v.err;
    n.num = v.num;
    if (v.IsText()) n.text = v.str;
    if (v.IsArray()) arrays[id] = std::move(v);
  }

  // A node's result, an array's as its first element (as a cell that reads it sees it).
  Value ScalarResult(uint32_t id) const {
    const Node& n = nodes[id];
    switch (n.kind) {
      case Value::Kind::Number:
        return Value::Number(n.num);
      case Value::Kind::Text:
        return Value::Text(n.text.str());
      case Value::Kind::Bool:
        return Value::Bool(n.num != 0);
      case Value::Kind::Error:
        return Value::Error(n.err);
      case Value::Kind::Array:
        return arrays.at(id).At(0, 0);
      default:
        return Value();
    }
  }

  // A formula's value as a cell holds it.
  Value Final(const Value& v) {
    Value s = v;
    if (s.IsRef()) s = Scalar(*this, s);
    if (s.IsArray()) s = s.At(0, 0);
    if (s.IsBlank() || s.kind == Value::Kind::Missing) return Value::Number(0);
    return s;
  }

  Value GridValue(const Value& ref) {
    Grid g = GridOf(*this, ref);
    ArrayData a;
    a.rows = std::min(g.rows, std::max(g.usedRows, 1));
    a.cols = std::min(g.cols, std::max(g.usedCols, 1));
    a.cells.reserve(size_t(a.rows) * a.cols);
    for (int32_t r = 0; r < a.rows; ++r)
      for (int32_t c = 0; c < a.cols; ++c) a.cells.push_back(g.At(r, c));
    return Value::Array(std::move(a));
  }

  void Unknown(std::string reason) {
    if (!unknown) why = std::move(reason);
    unknown = true;
  }

  Value NodeValue(uint32_t id) {
    Node& n = nodes[id];
    if (n.state == Node::State::Busy) {
      auto at = std::find(evalStack.begin(), evalStack.end(), id);
      for (; at != evalStack.end(); ++at) nodes[*at].circular = true;
      return Value::Error(Err::Value);
    }
    if (n.state == Node::State::Pending) {
      if (nesting >= kMaxNesting) {
        Unknown("formulas nested too deep through references");
        return Value();
      }
      ++nesting;
      Evaluate(id);
      --nesting;
    }
    const Node& d = nodes[id];
    if (d.unknown) {
      Unknown("depends on " + QuoteSheetName(sheets[d.sheet]->name) + "!" + ColumnLetters(d.col) +
              std::to_string(d.row) + ", which has no result");
      return Value();
    }
    if (d.isVolatile) isVolatile = true;
    return ScalarResult(id);
  }

  uint32_t NodeOf(int32_t s, uint32_t at) const {
    const FormulaCells& marks = formulaCells[size_t(s)];
    const uint64_t word = marks.bits[at / 64], bit = uint64_t{1} << (at % 64);
    if ((word & bit) == 0) return kNoNode;
    return marks.firstNode + marks.before[at / 64] + uint32_t(std::popcount(word & (bit - 1)));
  }

  // The model is not changed while formulas are evaluated, so places in it stay valid.
  Value CellValueOf(int32_t s, const RowData& r, const Cell& c) {
    if (IsFormula(c)) {
      size_t rowPos = size_t(&r - sheets[s]->rows.data());
      size_t cellPos = size_t(&c - r.cells.data());
      uint32_t id = NodeOf(s, rowBase[s][rowPos] + uint32_t(cellPos));
      if (id != kNoNode) return NodeValue(id);
    }
    return StoredValue(c);
  }

  Value CellAt(int32_t s, int32_t row, int32_t col) override {
    if (s < 0 || size_t(s) >= sheets.size()) return Value::Error(Err::Ref);
    const RowData* r = sheets[s]->FindRow(row);
    if (!r) return Value();
    auto c = std::lower_bound(r->cells.begin(), r->cells.end(), col,
                              [](const Cell& x, int32_t i) { return x.column < i; });
    if (c == r->cells.end() || c->column != col) return Value();
    return CellValueOf(s, *r, *c);
  }

  void ForEachCell(const Area3& a,
                   const std::function<void(int32_t, int32_t, const Value&)>& fn) override {
    if (a.sheet < 0 || size_t(a.sheet) >= sheets.size()) return;
    const SheetData& sh = *sheets[a.sheet];
    auto row = std::lower_bound(sh.rows.begin(), sh.rows.end(), a.r1,
                                [](const RowData& r, int32_t i) { return r.index < i; });
    for (; row != sh.rows.end() && row->index <= a.r2; ++row) {
      auto cell = std::lower_bound(row->cells.begin(), row->cells.end(), a.c1,
                                   [](const Cell& c, int32_t i) { return c.column < i; });
      for (; cell != row->cells.end() && cell->column <= a.c2; ++cell) {
        if (cell->kind == CellKind::Empty) continue;
        fn(row->index, cell->column, CellValueOf(a.sheet, *row, *cell));
      }
    }
  }

  int32_t LastRow(int32_t s) override {
    return s >= 0 && size_t(s) < lastRow.size() ? lastRow[s] : 0;
  }
  int32_t LastColumn(int32_t s) override {
    return s >= 0 && size_t(s) < lastCol.size() ? lastCol[s] : 0;
  }
  bool RowHidden(int32_t s, int32_t row) override {
    if (s < 0 || size_t(s) >= sheets.size()) return false;
    const RowData* r = sheets[s]->FindRow(row);
    return r && r->hidden;
  }
  bool IsSubtotal(int32_t s, int32_t row, int32_t col) override {
    if (s < 0 || size_t(s) >= sheets.size()) return false;
    const Cell* c = sheets[s]->FindCell(row, col);
    return c && c->kind == CellKind::Formula && c->formula &&
           StartsWithWord(c->formula->text, "SUBTOTAL");
  }
  std::string SheetName(int32_t s) override {
    return s >= 0 && size_t(s) < sheets.size() ? sheets[s]->name : std::string();
  }
  double Now() override {
    isVolatile = true;
    return now;
  }

  Value ReferenceFromText(std::string_view text, bool a1) override {
    isVolatile = true;
    std::string t(text);
    if (!a1) t = R1C1ToA1(t);
    if (t.empty()) return Value::Error(Err::Ref);
    std::vector<Token> toks;
    try {
      Tokenize(t, toks);
    } catch (const Error&) {
      return Value::Error(Err::Ref);
    }
    if (toks.size() == 1 && toks[0].kind == TokenKind::Reference) {
      Value v = Resolve(toks[0].ref, CallContext::sheet);
      return v.IsRef() ? v : Value::Error(Err::Ref);
    }
    if (toks.size() == 1 && toks[0].kind == TokenKind::Name) {
      Value v = NameValue(t);
      return v.IsRef() ? v : Value::Error(Err::Ref);
    }
    return Value::Error(Err::Ref);
  }

  // "R2C3", "Sheet1!R1C1:R2C2" with absolute parts only.
  static std::string R1C1ToA1(const std::string& s) {
    std::string out;
    size_t bang = s.rfind('!');
    if (bang != std::string::npos) out = s.substr(0, bang + 1);
    std::string body = bang == std::string::npos ? s : s.substr(bang + 1);
    size_t colon = body.find(':');
    auto one = [](std::string_view p) -> std::string {
      if (p.size() < 4 || (p[0] != 'R' && p[0] != 'r')) return "";
      size_t c = p.find_first_of("Cc");
      if (c == std::string_view::npos) return "";
      std::string_view rs = p.substr(1, c - 1), cs = p.substr(c + 1);
      if (rs.empty() || cs.empty()) return "";
      for (char ch : rs)
        if (ch < '0' || ch > '9') return "";
      for (char ch : cs)
        if (ch < '0' || ch > '9') return "";
      int col = std::stoi(std::string(cs));
      if (col < 1 || col > kMaxCol) return "";
      return "$" + ColumnLetters(col) + "$" + std::string(rs);
    };
    std::string a = one(colon == std::string::npos ? body : body.substr(0, colon));
    if (a.empty()) return "";
    out += a;
    if (colon != std::string::npos) {
      std::string b = one(body.substr(colon + 1));
      if (b.empty()) return "";
      out += ":" + b;
    }
    return out;
  }

  Value NameValue(std::string_view written) {
    NameEntry* e = FindName(written, CallContext::sheet);
    if (!e) {
      if (written.find('[') != std::string_view::npos)
        Unknown("table or external reference " + std::string(written));
      else if (SameLetters(written.substr(0, std::min<size_t>(3, written.size())), "_xl"))
        Unknown("formula of a later format, kept as read: " + std::string(written));
      return Value::Error(Err::Name);
    }
    if (e->busy) return Value::Error(Err::Value);
    if (!e->parsed) {
      e->expr = Parse(e->def->formula);
      e->parsed = true;
    }
    if (!e->expr.error.empty()) {
      Unknown("name " + e->def->name + " cannot be read: " + e->expr.error);
      return Value();
    }
    e->busy = true;
    int32_t savedSheet = CallContext::sheet;
    auto savedShift = std::make_pair(shiftRow, shiftCol);
    if (e->def->localSheet >= 0) CallContext::sheet = e->def->localSheet;
    shiftRow = shiftCol = 0;  // a name's references are its own
    Value v = Eval(e->expr, e->expr.root);
    CallContext::sheet = savedSheet;
    std::tie(shiftRow, shiftCol) = savedShift;
    e->busy = false;
    return v;
  }

  Value AsOperand(const Value& v) {
    if (v.IsRef()) return arrayMode ? GridValue(v) : Scalar(*this, v);
    return v;
  }

  Value Eval(const Expr& e, uint32_t i) {
    const formula::Node& n = e.nodes[i];
    switch (n.kind) {
      case formula::Node::Kind::Literal:
        return n.literal;
      case formula::Node::Kind::Missing:
        return Value::Missing();
      case formula::Node::Kind::Ref:
        if (n.ref.hasSheet && n.ref.sheet.starts_with("[")) {
          Unknown("refers to another workbook");
          return Value();
        }
        return Resolve(n.ref, CallContext::sheet, shiftRow, shiftCol);
      case formula::Node::Kind::Name:
        return NameValue(n.name);
      case formula::Node::Kind::Unary: {
        Value a = AsOperand(Eval(e, n.args[0]));
        return ApplyUnary(n.op, a, date1904);
      }
      case formula::Node::Kind::Binary: {
        if (n.op == Op::Range || n.op == Op::Isect || n.op == Op::Union)
          return ApplyRefOp(n.op, Eval(e, n.args[0]), Eval(e, n.args[1]));
        Value a = AsOperand(Eval(e, n.args[0]));
        Value b = AsOperand(Eval(e, n.args[1]));
        return ApplyBinary(n.op, a, b, date1904);
      }
      case formula::Node::Kind::Func:
        return Call(e, n);
    }
    return Value::Error(Err::Value);
  }

  Value Call(const Expr& e, const formula::Node& n) {
    const FunctionDef* f = n.fn;
    if (!f || !f->impl) {
      Unknown(f ? "function " + n.name + " is not calculated here" : "unknown function " + n.name);
      return Value::Error(Err::Name);
    }
    if (f->isVolatile) isVolatile = true;
    if (n.args.size() < f->minArgs || n.args.size() > f->maxArgs) return Value::Error(Err::Value);
    std::vector<Value> args;
    args.reserve(n.args.size());
    for (size_t k = 0; k < n.args.size(); ++k) {
      ArgClass cls = k == 0 ? f->firstArg : f->args;
      bool saved = arrayMode;
      if (cls == ArgClass::Array) arrayMode = true;
      Value v = Eval(e, n.args[k]);
      if (cls == ArgClass::Value && v.IsRef()) v = arrayMode ? GridValue(v) : Scalar(*this, v);
      arrayMode = saved;
      args.push_back(std::move(v));
    }
    if (arrayMode) {
      if (auto lifted = ElementWise(f, args)) return std::move(*lifted);
    }
    return f->impl(*this, args);
  }

  // In an array formula a function given an array where it takes one value is calculated
  // element by element (SUM(IF(A1:A3>2,B1:B3))): its other arrays and areas give the
  // element at the same place.
  std::optional<Value> ElementWise(const FunctionDef* f, std::vector<Value>& args) {
    int32_t rows = 0, cols = 0;
    for (size_t k = 0; k < args.size(); ++k) {
      ArgClass cls = k == 0 ? f->firstArg : f->args;
      if (cls == ArgClass::Value && args[k].IsArray()) {
        rows = std::max(rows, args[k].Rows());
        cols = std::max(cols, args[k].Cols());
      }
    }
    if (!rows) return std::nullopt;
    for (Value& v : args)
      if (v.IsRef() && v.areas.size() == 1 && v.areas[0].Cells() > 1) v = GridValue(v);
    ArrayData out;
    out.rows = rows;
    out.cols = cols;
    std::vector<Value> one(args.size());
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) {
        for (size_t k = 0; k < args.size(); ++k) one[k] = args[k].At(r, c);
        Value e = f->impl(*this, one);
        out.cells.push_back(e.IsRef() ? Scalar(*this, e) : std::move(e));
      }
    }
    return Value::Array(std::move(out));
  }
};

Calculator::Calculator(const std::vector<SheetData*>& sheets, const std::vector<DefinedName>& names,
                       bool date1904)
    : impl_(std::make_unique<Impl>(sheets, names, date1904)) {}

Calculator::~Calculator() = default;

void Calculator::Run() {
  Impl& m = *impl_;
  m.Collect();
  for (uint32_t id : m.Order()) m.Evaluate(id);
  m.outcomes.clear();
  m.outcomesBuilt = false;
}

// Made when asked for: a save only applies the results, and a report's outcomes would be
// another copy of every formula's result beside the nodes.
const std::vector<Outcome>& Calculator::Outcomes() const {
  Impl& m = *impl_;
  if (m.outcomesBuilt) return m.outcomes;
  m.outcomes.reserve(m.nodes.size());
  for (uint32_t id = 0; id < m.nodes.size(); ++id) {
    const Impl::Node& n = m.nodes[id];
    Outcome o;
    o.sheet = n.sheet, o.row = n.row, o.column = n.col;
    o.isVolatile = n.isVolatile;
    o.circular = n.circular;
    if (n.unknown) {
      o.why = m.whyOf.at(id);
    } else {
      Value v = m.ScalarResult(id);
      switch (v.kind) {
        case Value::Kind::Number:
          o.kind = CellKind::Number;
          o.number = v.num;
          break;
        case Value::Kind::Text:
          o.kind = CellKind::Text;
          o.text = v.str;
          break;
        case Value::Kind::Bool:
          o.kind = CellKind::Bool;
          o.number = v.num;
          break;
        case Value::Kind::Error:
          o.kind = CellKind::Error;
          o.text = std::string(ErrText(v.err));
          break;
        default:
          o.kind = CellKind::Number;
          break;
      }
    }
    m.outcomes.push_back(std::move(o));
  }
  m.outcomesBuilt = true;
  return m.outcomes;
}

namespace {

void StoreNumber(Cell& c, CellKind kind, double number) {
  c.result = kind;
  c.number = number;
  c.text.clear();
}

void StoreText(Cell& c, CellKind kind, CellText text) {
  c.result = kind;
  c.number = 0;
  c.text = std::move(text);
}

void Store(Cell& c, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Blank:
    case Value::Kind::Missing:
      return StoreNumber(c, CellKind::Number, 0);
    case Value::Kind::Number:
      return StoreNumber(c, CellKind::Number, v.num);
    case Value::Kind::Text:
      return StoreText(c, CellKind::Text, v.str);
    case Value::Kind::Bool:
      return StoreNumber(c, CellKind::Bool, v.num);
    default:
      return StoreText(c, CellKind::Error, ErrText(v.IsError() ? v.err : Err::Value));
  }
}

// An array formula's other cells hold plain values.
void StoreValue(Cell& c, const Value& v) {
  Store(c, v);
  c.kind = c.result;
  c.result = CellKind::Empty;
}

// The area an array formula covers, nullopt when its text is not one reference.
std::optional<Area> ArrayArea(const Cell& c) {
  try {
    std::vector<Token> t = Tokenize(c.formula->arrayRef);
    if (t.size() != 1 || t[0].kind != TokenKind::Reference) return std::nullopt;
    const Ref& r = t[0].ref;
    return Area{r.row1, r.col1, r.kind == Ref::Kind::Area ? r.row2 : r.row1,
                r.kind == Ref::Kind::Area ? r.col2 : r.col1};
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

void Calculator::Apply(bool keepStored) {
  Impl& m = *impl_;
  for (uint32_t id = 0; id < m.nodes.size(); ++id) {
    const Impl::Node& n = m.nodes[id];
    Cell& c = *n.cell;
    if (n.unknown) {
      if (!keepStored) StoreNumber(c, CellKind::Empty, 0);
      continue;
    }
    switch (n.kind) {
      case Value::Kind::Number:
        StoreNumber(c, CellKind::Number, n.num);
        break;
      case Value::Kind::Text:
        StoreText(c, CellKind::Text, n.text);  // shares the node's buffer
        break;
      case Value::Kind::Bool:
        StoreNumber(c, CellKind::Bool, n.num);
        break;
      case Value::Kind::Array:
        Store(c, m.arrays.at(id).At(0, 0));
        break;
      default:
        Store(c, m.ScalarResult(id));
        break;
    }
  }
  // Filling an array's other cells may make cells, which moves the cells of their rows:
  // done after every node's own cell was written, and each formula cell looked up again.
  for (const auto& [id, result] : m.arrays) {
    const Impl::Node& n = m.nodes[id];
    SheetData& sh = *m.sheets[n.sheet];
    const Cell* own = sh.FindCell(n.row, n.col);
    if (!own || own->kind != CellKind::Formula || !own->formula) continue;
    const std::optional<Area> a = ArrayArea(*own);
    if (!a) continue;
    for (int32_t r = a->firstRow; r <= a->lastRow; ++r) {
      for (int32_t col = a->firstColumn; col <= a->lastColumn; ++col) {
        if (r == n.row && col == n.col) continue;
        Value e = result.At(r - a->firstRow, col - a->firstColumn);
        Cell& other = sh.CellAt(r, col);
        if (other.kind == CellKind::Formula) continue;
        StoreValue(other, e.IsBlank() ? Value::Number(0) : e);
      }
    }
  }
}

void CalculateBook(BookData& book, const std::vector<SheetData*>& sheets) {
  Calculator calc(sheets, book.names, book.date1904);
  calc.Run();
  calc.Apply(!book.valuesChanged);
}

bool StoresMissingResults(const BookData& book) {
  for (const auto& s : book.sheets)
    for (const RowData& r : s->rows)
      for (const Cell& c : r.cells)
        if (c.kind == CellKind::Formula && c.result == CellKind::Empty) return true;
  return false;
}

}  // namespace tally::sheet::formula
