#include "spreadsheet/xls/formula_encoder.h"

#include <charconv>
#include <cmath>
#include <string>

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

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsWordChar(char c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '$' || c == '\\' || c == '?' ||
         (uint8_t(c) >= 0x80);
}

struct CellPart {
  int32_t row = -1, col = -1;  // -1: absent (whole rows / whole columns)
  bool rowAbs = false, colAbs = false;
};

// "A1", "$A$1", "A", "$A", "1", "$1" -> parts; false when the word is none of these.
bool ParseCellPart(std::string_view w, CellPart& out) {
  size_t i = 0;
  CellPart p;
  if (i < w.size() && w[i] == '$') {
    p.colAbs = true;
    ++i;
  }
  size_t letters = i;
  while (i < w.size() && IsLetter(w[i])) ++i;
  size_t nLetters = i - letters;
  if (nLetters > 0) {
    if (nLetters > 3) return false;
    int32_t col = 0;
    for (size_t k = letters; k < i; ++k) col = col * 26 + ((w[k] & 0xDF) - 'A' + 1);
    p.col = col - 1;
  } else if (p.colAbs) {
    // "$1": an absolute row
    p.colAbs = false;
    p.rowAbs = true;
  }
  if (i < w.size() && w[i] == '$') {
    if (nLetters == 0) return false;
    p.rowAbs = true;
    ++i;
  }
  size_t digits = i;
  while (i < w.size() && IsDigit(w[i])) ++i;
  if (i != w.size()) return false;
  if (i > digits) {
    if (i - digits > 7) return false;
    int32_t row = 0;
    std::from_chars(w.data() + digits, w.data() + i, row);
    if (row < 1) return false;
    p.row = row - 1;
  } else if (p.rowAbs && nLetters > 0) {
    return false;  // "A$"
  }
  if (p.col < 0 && p.row < 0) return false;
  out = p;
  return true;
}

class Compiler {
 public:
  Compiler(std::string_view text, FormulaContext& ctx, FormulaUse use)
      : s_(text), ctx_(ctx), use_(use) {
    // Token streams run a little longer than a third of the text: one allocation, no growth.
    out_.tokens.reserve(text.size() / 2 + 16);
  }

  CompiledFormula Run() {
    Class top = use_ == FormulaUse::Name ? Class::Reference : Class::Value;
    Blank();
    if (use_ == FormulaUse::Name) {
      // Lists of areas (print titles of rows and columns) are unions at the top.
      size_t start = out_.tokens.size();
      Expression(top);
      bool isUnion = false;
      while (Peek() == ',') {
        ++pos_;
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
    Blank();
    if (pos_ != s_.size()) Bad("unexpected text at \"" + std::string(s_.substr(pos_, 12)) + "\"");
    if (out_.tokens.size() > 1800) Bad("formula longer than the .xls format allows");
    return std::move(out_);
  }

 private:
  [[noreturn]] void Bad(const std::string& what) const { Fail(XlsStatus::BadFormula, pos_, what); }
  [[noreturn]] void Limit(const std::string& what) const {
    Fail(XlsStatus::FormatLimit, pos_, what);
  }
  void Blank() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
      ++pos_;
  }
  // The next character without skipping blanks: a blank after a name is an operator.
  char Raw() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  char Peek() {
    Blank();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }
  bool Accept(std::string_view op) {
    Blank();
    if (s_.substr(pos_, op.size()) == op) {
      pos_ += op.size();
      return true;
    }
    return false;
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
      size_t before = pos_;
      char c = Peek();
      if (c == ':') {
        ++pos_;
        Reclass(first, Class::Reference);
        first = kNone;
        Primary(Class::Reference);
        Emit(0x11);
        result_ = kNone;
        continue;
      }
      // A blank between two references is their intersection.
      bool blank = pos_ > before;
      bool startsReference = IsLetter(c) || c == '$' || c == '\'';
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
    char c = Peek();
    if (c == '\0') Bad("formula ends where a value is expected");
    if (c == '(') {
      ++pos_;
      Expression(cls);
      size_t inner = result_;
      while (Peek() == ',') {  // a union of references
        ++pos_;
        Expression(Class::Reference);
        Emit(0x10);
        inner = kNone;
      }
      if (!Accept(")")) Bad("missing \")\"");
      Emit(0x15);
      result_ = inner;
      return;
    }
    if (c == '"') return String();
    if (c == '{') return ArrayConstant();
    if (c == '#') return ErrorLiteral(cls);
    if (c == '\'') {
      std::string prefix = QuotedPrefix();
      if (!Accept("!")) Bad("sheet name without \"!\"");
      return Reference3d(prefix, cls);
    }
    if (IsDigit(c) || c == '.') {
      // "1:3" (whole rows) looks like a number until its colon.
      size_t save = pos_;
      std::string word = Word();
      CellPart a, b;
      if (Raw() == ':' && ParseCellPart(word, a) && a.col < 0) {
        size_t afterWord = pos_;
        ++pos_;
        std::string second = Word();
        if (ParseCellPart(second, b) && b.col < 0) return Area(a, b, cls, nullptr);
        pos_ = afterWord;
      }
      pos_ = save;
      return Number();
    }
    if (!IsWordChar(c)) Bad(std::string("unexpected \"") + c + "\"");
    size_t save = pos_;
    std::string word = Word();
    if (Raw() == '(') {
      ++pos_;
      return Call(word, cls);
    }
    if (Raw() == '!') {
      ++pos_;
      return Reference3d(word, cls);
    }
    // Sheet1:Sheet3!A1
    if (Raw() == ':') {
      size_t afterWord = pos_;
      ++pos_;
      std::string second = Word();
      if (!second.empty() && Raw() == '!') {
        ++pos_;
        return Reference3d(word + ":" + second, cls);
      }
      CellPart a, b;
      if (ParseCellPart(word, a) && ParseCellPart(second, b)) {
        return Area(a, b, cls, nullptr);
      }
      pos_ = afterWord;
    }
    CellPart a;
    if (ParseCellPart(word, a) && a.row >= 0 && a.col >= 0) return Cell(a, cls, nullptr);
    std::string upper = word;
    for (char& ch : upper) {
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    }
    if (upper == "TRUE" || upper == "FALSE") {
      Emit(0x1D);
      Emit(upper == "TRUE");
      return;
    }
    if (auto index = ctx_.FindName(word)) {
      Result(out_.tokens.size());
      Emit(uint8_t(0x03 | uint8_t(cls)));  // 0x23 / 0x43 / 0x63
      Emit16(*index);
      Emit16(0);
      return;
    }
    pos_ = save;
    Bad("unknown name \"" + word + "\"");
  }

  std::string Word() {
    Blank();
    size_t start = pos_;
    while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  std::string QuotedPrefix() {
    size_t start = pos_;
    ++pos_;
    for (;;) {
      if (pos_ >= s_.size()) Bad("unterminated sheet name");
      if (s_[pos_] == '\'') {
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      ++pos_;
    }
    return std::string(s_.substr(start, pos_ - start));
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

  void Reference3d(const std::string& prefix, Class cls) {
    auto ixti = ctx_.FindSheetPrefix(prefix);
    if (!ixti) Bad("unknown sheet " + prefix);
    uint16_t index = *ixti;
    if (Peek() == '#') {
      if (!Accept("#REF!")) Bad("malformed reference after " + prefix + "!");
      Result(out_.tokens.size());
      Emit(uint8_t(0x1C | uint8_t(cls)));
      Emit16(index);
      Emit16(0);
      Emit16(0);
      return;
    }
    std::string word = Word();
    CellPart a, b;
    if (!ParseCellPart(word, a)) Bad("malformed reference " + prefix + "!" + word);
    if (Raw() == ':') {
      ++pos_;
      std::string second = Word();
      if (!ParseCellPart(second, b)) Bad("malformed range " + prefix + "!" + word + ":" + second);
      return Area(a, b, cls, &index);
    }
    if (a.row < 0 || a.col < 0) Bad("malformed reference " + prefix + "!" + word);
    Cell(a, cls, &index);
  }

  void Number() {
    Blank();
    size_t start = pos_;
    while (pos_ < s_.size() && (IsDigit(s_[pos_]) || s_[pos_] == '.')) ++pos_;
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      size_t save = pos_++;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      size_t digits = pos_;
      while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
      if (pos_ == digits) pos_ = save;
    }
    std::string text(s_.substr(start, pos_ - start));
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) Bad("malformed number " + text);
    if (value >= 0 && value <= 65535 && value == std::floor(value)) {
      Emit(0x1E);
      Emit16(uint16_t(value));
    } else {
      Emit(0x1F);
      ByteSink(out_.tokens).Double(value);
    }
  }

  std::string StringLiteral() {
    ++pos_;  // opening quote
    std::string value;
    for (;;) {
      if (pos_ >= s_.size()) Bad("unterminated text");
      char c = s_[pos_++];
      if (c == '"') {
        if (pos_ < s_.size() && s_[pos_] == '"') {
          value += '"';
          ++pos_;
          continue;
        }
        break;
      }
      value += c;
    }
    return value;
  }

  void String() {
    std::u16string units = ToUtf16(StringLiteral());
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
      if (text.substr(0, t.size()) == t) return code;
    }
    return -1;
  }
  static size_t ErrorLength(int code) {
    switch (code) {
      case 0x00:
        return 6;
      case 0x07:
        return 7;
      case 0x0F:
        return 7;
      case 0x17:
        return 5;
      case 0x1D:
        return 6;
      case 0x24:
        return 5;
      default:
        return 4;
    }
  }

  void ErrorLiteral(Class cls) {
    int code = ErrorCode(s_.substr(pos_));
    if (code < 0) Bad("unknown error value");
    pos_ += ErrorLength(code);
    if (code == 0x17 && cls != Class::Value) {
      Result(out_.tokens.size());
      Emit(uint8_t(0x0A | uint8_t(cls)));  // a reference to deleted cells
      Emit16(0);
      Emit16(0);
      return;
    }
    Emit(0x1C);
    Emit(uint8_t(code));
  }

  void ArrayConstant() {
    ++pos_;  // {
    std::vector<uint8_t> values;
    ByteSink sink(values);
    size_t rows = 1, cols = 0, colsInRow = 0;
    for (;;) {
      Blank();
      char c = Peek();
      bool negative = false;
      if (c == '-') {
        negative = true;
        ++pos_;
        c = Peek();
      }
      if (c == '"') {
        std::string v = StringLiteral();
        std::u16string units = ToUtf16(v);
        sink.U8(0x02);
        sink.U16(uint16_t(units.size()));
        sink.U8(1);
        for (char16_t u : units) sink.U16(u);
      } else if (c == '#') {
        int code = ErrorCode(s_.substr(pos_));
        if (code < 0) Bad("unknown error value in an array constant");
        pos_ += ErrorLength(code);
        sink.U8(0x10);
        sink.U8(uint8_t(code));
        sink.Zeros(7);
      } else if (IsDigit(c) || c == '.') {
        size_t start = pos_;
        while (pos_ < s_.size() &&
               (IsDigit(s_[pos_]) || s_[pos_] == '.' || s_[pos_] == 'E' || s_[pos_] == 'e' ||
                ((s_[pos_] == '+' || s_[pos_] == '-') &&
                 (s_[pos_ - 1] == 'E' || s_[pos_ - 1] == 'e')))) {
          ++pos_;
        }
        double v = 0;
        auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, v);
        if (ec != std::errc() || end != s_.data() + pos_) Bad("malformed number in an array");
        sink.U8(0x01);
        sink.Double(negative ? -v : v);
      } else {
        std::string w = Word();
        for (char& ch : w) {
          if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
        }
        if (w != "TRUE" && w != "FALSE") Bad("unsupported array constant element");
        sink.U8(0x04);
        sink.U8(w == "TRUE");
        sink.Zeros(7);
      }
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

  static bool WantsArrays(uint16_t index) {
    switch (index) {
      case 49:
      case 50:
      case 51:
      case 52:  // LINEST TREND LOGEST GROWTH
      case 83:
      case 163:
      case 164:
      case 165:  // TRANSPOSE MDETERM MINVERSE MMULT
      case 228:
      case 252:  // SUMPRODUCT FREQUENCY
      case 303:
      case 304:
      case 305:
      case 306:
      case 307:
      case 308:
      case 309:
      case 310:
      case 311:
      case 312:
      case 313:
      case 314:
      case 315:
      case 316:
      case 317:
        return true;
      default:
        return false;
    }
  }

  // Functions whose arguments are references (ranges to sum, tables to look in); other
  // functions take values, and their reference arguments are of value class.
  static bool TakesReferences(uint16_t index) {
    switch (index) {
      case 0:
      case 1:
      case 4:
      case 5:
      case 6:
      case 7:
      case 8:
      case 9:
      case 11:
      case 12:
      case 28:
      case 29:
      case 36:
      case 37:
      case 40:
      case 41:
      case 42:
      case 43:
      case 44:
      case 45:
      case 46:
      case 47:
      case 64:
      case 75:
      case 76:
      case 77:
      case 78:
      case 100:
      case 101:
      case 102:
      case 105:
      case 125:
      case 169:
      case 183:
      case 189:
      case 193:
      case 194:
      case 195:
      case 196:
      case 199:
      case 216:
      case 227:
      case 269:
      case 318:
      case 319:
      case 320:
      case 321:
      case 322:
      case 323:
      case 325:
      case 326:
      case 327:
      case 328:
      case 329:
      case 330:
      case 331:
      case 344:
      case 345:
      case 346:
      case 347:
      case 361:
      case 362:
      case 363:
      case 364:
      case 365:
      case 366:
      case 367:
        return true;
      default:
        return false;
    }
  }
  // The first argument of these is a value even though the others are references.
  static bool FirstIsValue(uint16_t index) {
    switch (index) {
      case 1:
      case 64:
      case 100:
      case 101:
      case 102:
      case 344:
        return true;
      default:
        return false;
    }
  }
  Class ArgumentClass(const FunctionInfo* f, size_t i, Class parent) const {
    if (!f || parent == Class::Array || WantsArrays(f->index)) {
      return f && !WantsArrays(f->index) && parent != Class::Array ? Class::Reference
                                                                   : Class::Array;
    }
    if (!TakesReferences(f->index) || (i == 0 && FirstIsValue(f->index))) return Class::Value;
    return Class::Reference;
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
    Class own = cls == Class::Reference && !f->returnsRef ? Class::Value : cls;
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
      Emit16(f->index);
    } else {
      Emit(uint8_t(0x02 | uint8_t(own)));
      Emit(uint8_t(argc));
      Emit16(f->index);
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
  size_t pos_ = 0;
  size_t result_ = kNone;  // classed token giving the last operand's value
  CompiledFormula out_;
};

}  // namespace

CompiledFormula CompileFormula(std::string_view text, FormulaContext& context, FormulaUse use) {
  return Compiler(text, context, use).Run();
}

}  // namespace tally::sheet::xls
