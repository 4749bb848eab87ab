#include "spreadsheet/xls/formula_encoder.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/function_table.h"
#include "spreadsheet/xls/utf16.h"
#include "spreadsheet/xls/xls_error.h"

namespace tally::sheet::xls {

namespace {

constexpr int32_t kMaxRow = 65535;
constexpr int32_t kMaxColumn = 255;

// Operand classes: which form of a reference or function token the position wants.
enum class Class : uint8_t { Reference = 0x20, Value = 0x40, Array = 0x60 };

using formula::Ref;
using formula::Token;
using formula::TokenKind;

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct CellPart {
  int32_t row = -1, col = -1;  // 0-based; -1: absent (whole rows / whole columns)
  bool rowAbs = false, colAbs = false;
};

// The two ends of a reference the tokenizer read (1-based there).
std::pair<CellPart, CellPart> Ends(const Ref& ref) {
  CellPart a, b;
  a.rowAbs = ref.absRow1, a.colAbs = ref.absCol1;
  b.rowAbs = ref.absRow2, b.colAbs = ref.absCol2;
  if (ref.kind != Ref::Kind::Columns) a.row = ref.row1 - 1, b.row = ref.row2 - 1;
  if (ref.kind != Ref::Kind::Rows) a.col = ref.col1 - 1, b.col = ref.col2 - 1;
  if (ref.kind == Ref::Kind::Rows) a.colAbs = b.colAbs = false;
  if (ref.kind == Ref::Kind::Columns) a.rowAbs = b.rowAbs = false;
  return {a, b};
}

// Column letters and a row number past every spreadsheet's limits ("XFE1", "A2000000"): the
// tokenizer leaves them as names, but they are meant as cells.
bool LooksLikeCell(std::string_view w) {
  size_t i = w.starts_with('$') ? 1 : 0;
  const size_t letters = i;
  while (i < w.size() && IsLetter(w[i])) ++i;
  if (i == letters || i - letters > 3) return false;
  if (i < w.size() && w[i] == '$') ++i;
  const size_t digits = i;
  while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
  const bool rowZero = w.find_first_not_of('0', digits) == std::string_view::npos;
  return i == w.size() && i > digits && i - digits <= 7 && !rowZero;
}

// Text between quotes with "" for a quote.
std::string Unquoted(std::string_view quoted) {
  std::string value;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    value += quoted[i];
    if (quoted[i] == '"') ++i;
  }
  return value;
}

std::vector<Token>& KeptTokens() {
  thread_local std::vector<Token> tokens;
  return tokens;
}

class Compiler {
 public:
  Compiler(std::string_view text, FormulaContext& ctx, FormulaUse use)
      : s_(text), ctx_(ctx), use_(use) {
    try {
      formula::Tokenize(text, tokens_);
    } catch (const Error& e) {
      Bad(e.Description());  // an unterminated text or sheet name, a stray character
    }
    // Token streams run a little longer than a third of the text: one allocation, no growth.
    out_.tokens.reserve(text.size() / 2 + 16);
  }

  CompiledFormula Run() {
    Class top = use_ == FormulaUse::Name ? Class::Reference : Class::Value;
    if (use_ == FormulaUse::Name) {
      // Lists of areas (print titles of rows and columns) are unions at the top.
      size_t start = out_.tokens.size();
      Expression(top);
      bool isUnion = false;
      while (Accept(",")) {
        Expression(top);
        out_.tokens.push_back(0x10);
        isUnion = true;
      }
      if (isUnion) {
        std::vector<uint8_t> head = {0x29, 0, 0};
        Store16(head.data() + 1, uint16_t(out_.tokens.size() - start));
        out_.tokens.insert(out_.tokens.begin() + start, head.begin(), head.end());
      }
    } else {
      Expression(top);
    }
    SkipSpace();
    if (at_ < tokens_.size()) {
      Bad("unexpected text at \"" + std::string(s_.substr(Offset(), 12)) + "\"");
    }
    if (out_.tokens.size() > 1800) Bad("formula longer than the .xls format allows");
    return std::move(out_);
  }

 private:
  [[noreturn]] void Bad(const std::string& what) const {
    Fail(XlsStatus::BadFormula, Offset(), what);
  }
  [[noreturn]] void Limit(const std::string& what) const {
    Fail(XlsStatus::FormatLimit, Offset(), what);
  }
  // Where the next token starts in the text.
  size_t Offset() const { return at_ < tokens_.size() ? tokens_[at_].begin : s_.size(); }
  std::string_view Text(const Token& t) const { return s_.substr(t.begin, t.end - t.begin); }
  // Passes over blanks; true when there were some (a blank between references is an operator).
  bool SkipSpace() {
    const size_t before = at_;
    while (at_ < tokens_.size() && tokens_[at_].kind == TokenKind::Space) ++at_;
    return at_ > before;
  }
  // The next token after blanks, nullptr at the end.
  const Token* Next() {
    SkipSpace();
    return at_ < tokens_.size() ? &tokens_[at_] : nullptr;
  }
  // The first character of the next token, '\0' at the end.
  char Peek() {
    const Token* t = Next();
    return t ? s_[t->begin] : '\0';
  }
  // Takes the next token when it is exactly this operator or punctuation.
  bool Accept(std::string_view op) {
    const Token* t = Next();
    if (!t || Text(*t) != op) return false;
    ++at_;
    return true;
  }
  void Emit(uint8_t b) { out_.tokens.push_back(b); }
  // An operand's class is known only once its operator shows: patch its result token.
  void Reclass(size_t at, Class cls) {
    if (at == kNone) return;
    uint8_t& t = out_.tokens[at];
    t = uint8_t((t & 0x9F) | uint8_t(cls));
  }
  static constexpr size_t kNone = size_t(-1);
  void Result(size_t at) { result_ = at; }
  void Emit16(uint16_t v) {
    out_.tokens.push_back(uint8_t(v));
    out_.tokens.push_back(uint8_t(v >> 8));
  }

  static Class OperandClass(Class parent) {
    return parent == Class::Array ? Class::Array : Class::Value;
  }

  // comparison < concatenation < additive < multiplicative < power < percent < unary
  void Expression(Class cls) { Comparison(cls); }

  void Comparison(Class cls) {
    Class o = OperandClass(cls);
    Concat(cls);
    size_t first = result_;
    for (;;) {
      uint8_t op;
      if (Accept("<>"))
        op = 0x0E;
      else if (Accept("<="))
        op = 0x0A;
      else if (Accept(">="))
        op = 0x0C;
      else if (Accept("<"))
        op = 0x09;
      else if (Accept(">"))
        op = 0x0D;
      else if (Accept("="))
        op = 0x0B;
      else
        break;
      Reclass(first, o);
      first = kNone;
      Concat(o);
      Emit(op);
      result_ = kNone;
    }
  }
  void Concat(Class cls) {
    Additive(cls);
    size_t first = result_;
    while (Accept("&")) {
      Reclass(first, OperandClass(cls));
      first = kNone;
      Additive(OperandClass(cls));
      Emit(0x08);
      result_ = kNone;
    }
  }
  void Additive(Class cls) {
    Multiplicative(cls);
    size_t first = result_;
    for (;;) {
      uint8_t op;
      if (Accept("+"))
        op = 0x03;
      else if (Accept("-"))
        op = 0x04;
      else
        break;
      Reclass(first, OperandClass(cls));
      first = kNone;
      Multiplicative(OperandClass(cls));
      Emit(op);
      result_ = kNone;
    }
  }
  void Multiplicative(Class cls) {
    Power(cls);
    size_t first = result_;
    for (;;) {
      uint8_t op;
      if (Accept("*"))
        op = 0x05;
      else if (Accept("/"))
        op = 0x06;
      else
        break;
      Reclass(first, OperandClass(cls));
      first = kNone;
      Power(OperandClass(cls));
      Emit(op);
      result_ = kNone;
    }
  }
  void Power(Class cls) {
    Percent(cls);
    size_t first = result_;
    while (Accept("^")) {
      Reclass(first, OperandClass(cls));
      first = kNone;
      Percent(OperandClass(cls));
      Emit(0x07);
      result_ = kNone;
    }
  }
  void Percent(Class cls) {
    Unary(cls);
    size_t first = result_;
    while (Accept("%")) {
      Reclass(first, OperandClass(cls));
      first = kNone;
      Emit(0x14);
      result_ = kNone;
    }
  }
  void Unary(Class cls) {
    if (Accept("-")) {
      Unary(OperandClass(cls));
      Emit(0x13);
      result_ = kNone;
    } else if (Accept("+")) {
      Unary(OperandClass(cls));
      Emit(0x12);
      result_ = kNone;
    } else {
      RangeOp(cls);
    }
  }
  void RangeOp(Class cls) {
    Primary(cls);
    size_t first = result_;
    for (;;) {
      const bool blank = SkipSpace();
      if (Accept(":")) {
        const Token* t = Next();
        if (t && t->kind == TokenKind::Number) Bad("malformed range");
        Reclass(first, Class::Reference);
        first = kNone;
        Primary(Class::Reference);
        Emit(0x11);
        result_ = kNone;
        continue;
      }
      // A blank between two references is their intersection.
      const char c = Peek();
      const bool startsReference = IsLetter(c) || c == '$' || c == '\'';
      if (blank && startsReference && first != kNone && IsReferenceToken(out_.tokens[first])) {
        Reclass(first, Class::Reference);
        first = kNone;
        Primary(Class::Reference);
        Emit(0x0F);
        result_ = kNone;
        continue;
      }
      break;
    }
  }

  static bool IsReferenceToken(uint8_t t) {
    uint8_t base = uint8_t((t & 0x1F) | 0x20);
    return t >= 0x20 && (base == 0x23 || base == 0x24 || base == 0x25 || base == 0x3A ||
                         base == 0x3B || base == 0x2A || base == 0x3C);
  }

  void Primary(Class cls) {
    result_ = kNone;
    const Token* t = Next();
    if (!t) Bad("formula ends where a value is expected");
    const std::string_view text = Text(*t);
    switch (t->kind) {
      case TokenKind::OpenParen: {
        ++at_;
        Expression(cls);
        size_t inner = result_;
        while (Accept(",")) {  // a union of references
          Expression(Class::Reference);
          Emit(0x10);
          inner = kNone;
        }
        if (!Accept(")")) Bad("missing \")\"");
        Emit(0x15);
        result_ = inner;
        return;
      }
      case TokenKind::String:
        ++at_;
        return String(Unquoted(text));
      case TokenKind::ArrayOpen:
        ++at_;
        return ArrayConstant();
      case TokenKind::Error:
        return ErrorLiteral(text, cls);
      case TokenKind::Number:
        ++at_;
        return Number(text);
      case TokenKind::Bool:
        ++at_;
        Emit(0x1D);
        Emit(SameLetters(text, "TRUE"));
        return;
      case TokenKind::Function: {
        const std::string name(text);
        at_ += 2;  // the name and its "("
        return Call(name, cls);
      }
      case TokenKind::Reference:
        return Reference(*t, cls);
      case TokenKind::Name:
        if (auto index = ctx_.FindName(text)) {
          ++at_;
          Result(out_.tokens.size());
          Emit(uint8_t(0x03 | uint8_t(cls)));  // 0x23 / 0x43 / 0x63
          Emit16(*index);
          Emit16(0);
          return;
        }
        if (LooksLikeCell(text))
          Limit("reference beyond the .xls limits (65,536 rows, 256 columns)");
        Bad("unknown name \"" + std::string(text) + "\"");
      default:
        Bad("unexpected \"" + std::string(text) + "\"");
    }
  }

  void CheckCell(const CellPart& p) const {
    if (p.row > kMaxRow || p.col > kMaxColumn) {
      Limit("reference beyond the .xls limits (65,536 rows, 256 columns)");
    }
  }

  static uint16_t ColField(int32_t col, bool colAbs, bool rowAbs) {
    return uint16_t((col & 0xFF) | (colAbs ? 0 : 0x4000) | (rowAbs ? 0 : 0x8000));
  }

  void Cell(const CellPart& p, Class cls, const uint16_t* ixti) {
    CheckCell(p);
    Result(out_.tokens.size());
    Emit(uint8_t((ixti ? 0x1A : 0x04) | uint8_t(cls)));
    if (ixti) Emit16(*ixti);
    Emit16(uint16_t(p.row));
    Emit16(ColField(p.col, p.colAbs, p.rowAbs));
  }

  void Area(CellPart a, CellPart b, Class cls, const uint16_t* ixti) {
    if ((a.row < 0) != (b.row < 0) || (a.col < 0) != (b.col < 0)) Bad("malformed range");
    if (a.row < 0) {  // whole columns
      a.row = 0;
      b.row = kMaxRow;
      a.rowAbs = b.rowAbs = true;  // the rows of a whole column are fixed, as Excel writes them
    }
    if (a.col < 0) {  // whole rows
      a.col = 0;
      b.col = kMaxColumn;
      a.colAbs = b.colAbs = true;
    }
    CheckCell(a);
    CheckCell(b);
    Result(out_.tokens.size());
    Emit(uint8_t((ixti ? 0x1B : 0x05) | uint8_t(cls)));
    if (ixti) Emit16(*ixti);
    Emit16(uint16_t(a.row));
    Emit16(uint16_t(b.row));
    Emit16(ColField(a.col, a.colAbs, a.rowAbs));
    Emit16(ColField(b.col, b.colAbs, b.rowAbs));
  }

  void Reference(const Token& t, Class cls) {
    const Ref& ref = t.ref;
    const std::string_view text = Text(t);
    if (!ref.hasSheet && ref.invalid) return ErrorLiteral(text, cls);
    std::optional<uint16_t> ixti;
    if (ref.hasSheet) {
      // The prefix as written: quoted or not, one sheet or a span.
      const std::string_view prefix =
          text.substr(0, ref.invalid ? text.size() - 6 : text.rfind('!'));
      ixti = ctx_.FindSheetPrefix(prefix);
      if (!ixti) Bad("unknown sheet " + std::string(prefix));
    }
    ++at_;
    // A range from another sheet's reference has no token form here: the area takes one prefix.
    if (ref.hasSheet && at_ < tokens_.size() && Text(tokens_[at_]) == ":") {
      Bad("malformed range " + std::string(text) + ":");
    }
    if (ref.invalid) {
      Result(out_.tokens.size());
      Emit(uint8_t(0x1C | uint8_t(cls)));
      Emit16(*ixti);
      Emit16(0);
      Emit16(0);
      return;
    }
    const auto [a, b] = Ends(ref);
    const uint16_t* index = ixti ? &*ixti : nullptr;
    if (ref.kind == Ref::Kind::Cell) return Cell(a, cls, index);
    Area(a, b, cls, index);
  }

  void Number(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
      Bad("malformed number " + std::string(text));
    }
    if (value >= 0 && value <= 65535 && value == std::floor(value)) {
      Emit(0x1E);
      Emit16(uint16_t(value));
    } else {
      Emit(0x1F);
      ByteSink(out_.tokens).Double(value);
    }
  }

  void String(const std::string& value) {
    std::u16string units = ToUtf16(value);
    if (units.size() > 255) Limit("text in a formula longer than 255 characters");
    Emit(0x17);
    Emit(uint8_t(units.size()));
    Emit(1);
    for (char16_t u : units) Emit16(u);
  }

  static int ErrorCode(std::string_view text) {
    static constexpr std::pair<std::string_view, int> kErrors[] = {
        {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
        {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A}};
    for (auto& [t, code] : kErrors) {
      if (text == t) return code;
    }
    return -1;
  }

  // An error value; #REF! where a reference is wanted is a reference to deleted cells.
  void ErrorLiteral(std::string_view text, Class cls) {
    int code = ErrorCode(text);
    if (code < 0) Bad("unknown error value");
    ++at_;
    if (code == 0x17 && cls != Class::Value) {
      Result(out_.tokens.size());
      Emit(uint8_t(0x0A | uint8_t(cls)));
      Emit16(0);
      Emit16(0);
      return;
    }
    Emit(0x1C);
    Emit(uint8_t(code));
  }

  void ArrayConstant() {
    std::vector<uint8_t> values;
    ByteSink sink(values);
    size_t rows = 1, cols = 0, colsInRow = 0;
    for (;;) {
      const bool negative = Accept("-");
      const Token* t = Next();
      if (!t) Bad("malformed array constant");
      const std::string_view text = Text(*t);
      // #REF! comes as a reference to deleted cells.
      const bool error = t->kind == TokenKind::Error ||
                         (t->kind == TokenKind::Reference && t->ref.invalid && !t->ref.hasSheet);
      if (t->kind == TokenKind::String) {
        std::u16string units = ToUtf16(Unquoted(text));
        sink.U8(0x02);
        sink.U16(uint16_t(units.size()));
        sink.U8(1);
        for (char16_t u : units) sink.U16(u);
      } else if (error) {
        int code = ErrorCode(text);
        if (code < 0) Bad("unknown error value in an array constant");
        sink.U8(0x10);
        sink.U8(uint8_t(code));
        sink.Zeros(7);
      } else if (t->kind == TokenKind::Number) {
        double v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || end != text.data() + text.size()) {
          Bad("malformed number in an array");
        }
        sink.U8(0x01);
        sink.Double(negative ? -v : v);
      } else if (t->kind == TokenKind::Bool) {
        sink.U8(0x04);
        sink.U8(SameLetters(text, "TRUE"));
        sink.Zeros(7);
      } else {
        Bad("unsupported array constant element");
      }
      ++at_;
      ++colsInRow;
      if (Accept(",")) continue;
      if (cols && colsInRow != cols) Bad("array constant rows of different lengths");
      cols = colsInRow;
      if (Accept(";")) {
        ++rows;
        colsInRow = 0;
        continue;
      }
      if (Accept("}")) break;
      Bad("malformed array constant");
    }
    if (cols > 256 || rows > 65536) Limit("array constant too large");
    Emit(0x60);
    for (int i = 0; i < 7; ++i) Emit(0);
    ByteSink extra(out_.extra);
    extra.U8(uint8_t(cols - 1));
    extra.U16(uint16_t(rows - 1));
    extra.Bytes(values.data(), values.size());
  }

  // The class the table gives the argument; everything is an array inside an array.
  static Class ArgumentClass(const FunctionInfo* f, size_t i, Class parent) {
    if (parent == Class::Array) return Class::Array;
    switch (i == 0 ? f->firstArg : f->args) {
      case formula::ArgClass::Array:
        return Class::Array;
      case formula::ArgClass::Reference:
        return Class::Reference;
      default:
        return Class::Value;
    }
  }

  // Arguments up to ")" with missing ones as ptgMissArg; returns their number.
  size_t Arguments(const FunctionInfo* f, Class parent) {
    size_t count = 0;
    if (Accept(")")) return 0;
    for (;;) {
      char c = Peek();
      if (c == ',' || c == ')') {
        Emit(0x16);
      } else {
        Expression(f ? ArgumentClass(f, count, parent) : Class::Reference);
      }
      ++count;
      if (Accept(",")) continue;
      if (Accept(")")) break;
      Bad("missing \")\" after the arguments");
    }
    return count;
  }

  void Call(const std::string& name, Class cls) {
    const FunctionInfo* f = FunctionByName(name);
    if (!f) {
      // Functions newer than the format travel as a defined name (_xlfn.X) or an add-in
      // name, passed as the first argument of call 255.
      if (auto index = ctx_.FindName(name)) {
        Emit(0x23);
        Emit16(*index);
        Emit16(0);
      } else if (auto ext = ctx_.FindExternName(name)) {
        Emit(uint8_t(0x19 | 0x20));  // ptgNameX, reference class
        Emit16(ext->first);
        Emit16(ext->second);
        Emit16(0);
      } else {
        Bad("function " + name + " has no .xls form");
      }
      size_t argc = Arguments(nullptr, cls) + 1;
      if (argc > 30) Bad("function " + name + " with more than 29 arguments");
      Result(out_.tokens.size());
      Emit(uint8_t(0x02 | uint8_t(cls == Class::Reference ? Class::Value : cls)));
      Emit(uint8_t(argc));
      Emit16(255);
      return;
    }
    Class own = cls == Class::Reference && !f->returnsRef() ? Class::Value : cls;
    if (f->index == 1) return If(f, cls, own);
    size_t argc = Arguments(f, cls);
    if (argc < f->minArgs || argc > f->maxArgs) {
      Bad(std::string(f->name) + " takes " +
          (f->minArgs == f->maxArgs
               ? std::to_string(f->minArgs)
               : std::to_string(f->minArgs) + " to " + std::to_string(f->maxArgs)) +
          " arguments, not " + std::to_string(argc));
    }
    Result(out_.tokens.size());
    if (f->minArgs == f->maxArgs) {
      Emit(uint8_t(0x01 | uint8_t(own)));
      Emit16(uint16_t(f->index));
    } else {
      Emit(uint8_t(0x02 | uint8_t(own)));
      Emit(uint8_t(argc));
      Emit16(uint16_t(f->index));
    }
  }

  // IF with the jump tokens a spreadsheet expects: the branch not taken is skipped.
  void If(const FunctionInfo* f, Class parent, Class own) {
    if (Accept(")")) Bad("IF takes 2 to 3 arguments, not 0");
    size_t n = 0;
    auto arg = [&] {
      char c = Peek();
      if (c == ',' || c == ')') {
        Emit(0x16);
      } else {
        Expression(ArgumentClass(f, n, parent));
      }
      ++n;
    };
    arg();  // condition
    if (!Accept(",")) Bad("IF takes 2 to 3 arguments, not 1");
    size_t ifAt = out_.tokens.size();
    Emit(0x19);
    Emit(0x02);
    Emit16(0);
    arg();
    size_t goto1 = out_.tokens.size();
    Emit(0x19);
    Emit(0x08);
    Emit16(0);
    size_t argc = 2;
    Store16(&out_.tokens[ifAt + 2], uint16_t(out_.tokens.size() - (ifAt + 4)));
    size_t goto2 = 0;
    if (Accept(",")) {
      arg();
      goto2 = out_.tokens.size();
      Emit(0x19);
      Emit(0x08);
      Emit16(0);
      argc = 3;
    }
    if (!Accept(")")) Bad("IF takes 2 to 3 arguments");
    // Gotos land after the IF call token (4 bytes); their offsets are one less.
    size_t end = out_.tokens.size() + 4;
    Store16(&out_.tokens[goto1 + 2], uint16_t(end - (goto1 + 4) - 1));
    if (goto2) Store16(&out_.tokens[goto2 + 2], uint16_t(end - (goto2 + 4) - 1));
    Result(out_.tokens.size());
    Emit(uint8_t(0x02 | uint8_t(own)));
    Emit(uint8_t(argc));
    Emit16(1);
  }

  std::string_view s_;
  FormulaContext& ctx_;
  FormulaUse use_;
  // Kept from formula to formula: a save compiles one after another (never nested).
  std::vector<Token>& tokens_ = KeptTokens();
  size_t at_ = 0;          // the next token
  size_t result_ = kNone;  // classed token giving the last operand's value
  CompiledFormula out_;
};

}  // namespace

CompiledFormula CompileFormula(std::string_view text, FormulaContext& context, FormulaUse use) {
  return Compiler(text, context, use).Run();
}

}  // namespace tally::sheet::xls
