#include "spreadsheet/xls/formula_decoder.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/function_table.h"
#include "spreadsheet/xls/utf16.h"
#include "spreadsheet/xls/xls_error.h"

namespace tally::sheet::xls {

namespace {

// A string token's characters: UTF-16 when wide, else one Latin-1 byte each.
std::string StringChars(const uint8_t* p, size_t n, bool wide) {
  std::string s;
  if (wide) {
    std::u16string u(n, u'\0');
    for (size_t k = 0; k < n; ++k) u[k] = char16_t(Load16(p + 2 * k));
    AppendUtf16(s, u.data(), n);
  } else {
    AppendLatin1(s, p, n);
  }
  return s;
}

// Binding strength, weakest first: parentheses are added where a weaker operand meets a
// stronger operator (streams written without explicit parenthesis tokens need them).
enum Prec : int {
  kCompare = 1,
  kConcat,
  kAdd,
  kMul,
  kPower,
  kPercent,
  kUnary,
  kUnion,
  kIntersect,
  kRange,
  kPrimary
};

struct Item {
  std::string text;
  int prec = kPrimary;
};

class Decoder {
 public:
  Decoder(std::span<const uint8_t> tokens, std::span<const uint8_t> extra,
          const FormulaContext& context, FormulaSite site)
      : t_(tokens), extra_(extra), ctx_(context), site_(site) {}

  std::string Run() {
    // BIFF8 formulas hold at most 1,800 bytes of tokens; far longer streams are damage and
    // would only make text of quadratic size.
    if (t_.size() > 8192) Bad("token stream of " + std::to_string(t_.size()) + " bytes");
    while (pos_ < t_.size()) Step();
    if (stack_.size() != 1) {
      Bad("token stream leaves " + std::to_string(stack_.size()) + " values instead of one");
    }
    return stack_.back().text;
  }

 private:
  [[noreturn]] void Bad(const std::string& what) const {
    Fail(XlsStatus::BadFormula, pos_, "formula tokens: " + what);
  }
  const uint8_t* Take(size_t n) {
    if (n > t_.size() - pos_) Bad("token stream ends inside a token");
    const uint8_t* p = t_.data() + pos_;
    pos_ += n;
    return p;
  }
  const uint8_t* TakeExtra(size_t n) {
    if (n > extra_.size() - extraPos_) Bad("extra data ends early");
    const uint8_t* p = extra_.data() + extraPos_;
    extraPos_ += n;
    return p;
  }
  Item Pop() {
    if (stack_.empty()) Bad("operator without operand");
    Item item = std::move(stack_.back());
    stack_.pop_back();
    return item;
  }
  static std::string Wrap(const Item& item, bool need) {
    return need ? "(" + item.text + ")" : item.text;
  }
  void Binary(const char* op, int prec) {
    Item right = Pop();
    Item left = Pop();
    stack_.push_back({Wrap(left, left.prec < prec) + op + Wrap(right, right.prec <= prec), prec});
  }

  std::string CellText(uint16_t row, uint16_t colField, bool offsets) const {
    int32_t r = row, c = colField & 0xFF;
    bool rowRel = colField & 0x8000, colRel = colField & 0x4000;
    if (offsets) {
      if (rowRel) r = (site_.row + int16_t(row)) & 0xFFFF;
      if (colRel) c = (site_.column + int8_t(colField & 0xFF)) & 0xFF;
    }
    return (colRel ? "" : "$") + ZeroBasedColumnLetters(c) + (rowRel ? "" : "$") +
           std::to_string(r + 1);
  }

  std::string AreaText(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2, bool offsets) const {
    auto rowOf = [&](uint16_t r, uint16_t cf) -> int32_t {
      return offsets && (cf & 0x8000) ? (site_.row + int16_t(r)) & 0xFFFF : r;
    };
    auto colOf = [&](uint16_t cf) -> int32_t {
      return offsets && (cf & 0x4000) ? (site_.column + int8_t(cf & 0xFF)) & 0xFF : cf & 0xFF;
    };
    int32_t row1 = rowOf(r1, c1), row2 = rowOf(r2, c2);
    int32_t col1 = colOf(c1), col2 = colOf(c2);
    if (row1 == 0 && row2 == 0xFFFF) {  // whole columns
      return std::string(c1 & 0x4000 ? "" : "$") + ZeroBasedColumnLetters(col1) + ":" +
             (c2 & 0x4000 ? "" : "$") + ZeroBasedColumnLetters(col2);
    }
    if (col1 == 0 && col2 == 0xFF) {  // whole rows
      return std::string(c1 & 0x8000 ? "" : "$") + std::to_string(row1 + 1) + ":" +
             (c2 & 0x8000 ? "" : "$") + std::to_string(row2 + 1);
    }
    std::string a = (c1 & 0x4000 ? "" : "$") + ZeroBasedColumnLetters(col1) +
                    (c1 & 0x8000 ? "" : "$") + std::to_string(row1 + 1);
    std::string b = (c2 & 0x4000 ? "" : "$") + ZeroBasedColumnLetters(col2) +
                    (c2 & 0x8000 ? "" : "$") + std::to_string(row2 + 1);
    return a + ":" + b;
  }

  std::string Prefix(uint16_t ixti) const {
    std::string p = ctx_.SheetPrefix(ixti);
    return p.empty() ? std::string() : p + "!";
  }

  void Function(uint16_t index, size_t argc) {
    if (argc > stack_.size()) Bad("function call with more arguments than values");
    std::vector<Item> args(stack_.end() - argc, stack_.end());
    stack_.resize(stack_.size() - argc);
    std::string name;
    size_t first = 0;
    if (index == 255) {  // add-in or newer function: its name is the first argument
      if (args.empty()) Bad("external function call without its name");
      name = args[0].text;
      first = 1;
    } else if (const FunctionInfo* f = FunctionByIndex(index)) {
      name = f->name;
    } else {
      Bad("unknown built-in function " + std::to_string(index));
    }
    std::string text = name + "(";
    for (size_t i = first; i < args.size(); ++i) {
      if (i > first) text += ",";
      text += Wrap(args[i], args[i].prec == kUnion);
    }
    stack_.push_back({text + ")", kPrimary});
  }

  std::string ArrayConstant() {
    const uint8_t* h = TakeExtra(3);
    size_t cols = size_t(h[0]) + 1, rows = size_t(Load16(h + 1)) + 1;
    std::string text = "{";
    for (size_t r = 0; r < rows; ++r) {
      if (r) text += ";";
      for (size_t c = 0; c < cols; ++c) {
        if (c) text += ",";
        uint8_t type = *TakeExtra(1);
        switch (type) {
          case 0x00:
            TakeExtra(8);
            break;
          case 0x01:
            text += NumberText(LoadDouble(TakeExtra(8)));
            break;
          case 0x02: {
            size_t n = Load16(TakeExtra(2));
            bool wide = *TakeExtra(1) & 1;
            const uint8_t* p = TakeExtra(wide ? 2 * n : n);
            text += Quote(StringChars(p, n, wide));
            break;
          }
          case 0x04:
            text += *TakeExtra(8) ? "TRUE" : "FALSE";
            break;
          case 0x10: {
            const char* e = ErrorText(*TakeExtra(8));
            text += e ? e : "#N/A";
            break;
          }
          default:
            Bad("array constant element of type " + std::to_string(type));
        }
      }
    }
    return text + "}";
  }

  static std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
      out += c;
      if (c == '"') out += '"';
    }
    return out + "\"";
  }

  // Extended tokens: labels in formulas (natural-language references) and pivot field
  // names, each a subtype byte and four bytes. A label given by its cell reads as that cell;
  // label lists and pivot names have no text of their own, so they read as names no
  // workbook defines: the tokens as read are written back while the formula is unchanged,
  // and a changed one cannot be compiled.
  void Extended() {
    uint8_t eptg = *Take(1);
    const uint8_t* p = Take(4);
    switch (eptg) {
      case 0x02:  // row, column, radical by cell; with V / S the value and sum forms
      case 0x03:
      case 0x06:
      case 0x07:
      case 0x0A:
      case 0x0B:
      case 0x0D:
      case 0x0F:
        // The column's top bits say quoted / radical: the label cell reads as relative.
        stack_.push_back(
            {CellText(Load16(p), uint16_t((Load16(p + 2) & 0x3FFF) | 0xC000), false), kPrimary});
        return;
      case 0x01:
      case 0x10:
        stack_.push_back({"_xlelf_label" + std::to_string(Load16(p)), kPrimary});
        return;
      case 0x1D:
        stack_.push_back({"_xlpivot_name" + std::to_string(Load32(p)), kPrimary});
        return;
      default:
        Bad("unknown extended token " + Hex(eptg));
    }
  }

  void Step() {
    uint8_t ptg = *Take(1);
    ptg = BaseToken(ptg);
    switch (ptg) {
      case 0x03:
        Binary("+", kAdd);
        break;
      case 0x04:
        Binary("-", kAdd);
        break;
      case 0x05:
        Binary("*", kMul);
        break;
      case 0x06:
        Binary("/", kMul);
        break;
      case 0x07:
        Binary("^", kPower);
        break;
      case 0x08:
        Binary("&", kConcat);
        break;
      case 0x09:
        Binary("<", kCompare);
        break;
      case 0x0A:
        Binary("<=", kCompare);
        break;
      case 0x0B:
        Binary("=", kCompare);
        break;
      case 0x0C:
        Binary(">=", kCompare);
        break;
      case 0x0D:
        Binary(">", kCompare);
        break;
      case 0x0E:
        Binary("<>", kCompare);
        break;
      case 0x0F:
        Binary(" ", kIntersect);
        break;
      case 0x10:
        Binary(",", kUnion);
        break;
      case 0x11:
        Binary(":", kRange);
        break;
      case 0x12: {
        Item a = Pop();
        stack_.push_back({"+" + Wrap(a, a.prec < kUnary), kUnary});
        break;
      }
      case 0x13: {
        Item a = Pop();
        stack_.push_back({"-" + Wrap(a, a.prec < kUnary), kUnary});
        break;
      }
      case 0x14: {
        Item a = Pop();
        stack_.push_back({Wrap(a, a.prec < kPercent) + "%", kPercent});
        break;
      }
      case 0x15: {
        Item a = Pop();
        stack_.push_back({"(" + a.text + ")", kPrimary});
        break;
      }
      case 0x16:
        stack_.push_back({"", kPrimary});
        break;
      case 0x17: {
        size_t n = *Take(1);
        bool wide = *Take(1) & 1;
        const uint8_t* p = Take(wide ? 2 * n : n);
        stack_.push_back({Quote(StringChars(p, n, wide)), kPrimary});
        break;
      }
      case 0x19: {
        const uint8_t* p = Take(3);
        uint8_t type = p[0];
        uint16_t data = Load16(p + 1);
        if (type & 0x04) Take((size_t(data) + 1) * 2);  // CHOOSE jump table
        if (type & 0x10) {                              // SUM with one argument
          Item a = Pop();
          stack_.push_back({"SUM(" + Wrap(a, a.prec == kUnion) + ")", kPrimary});
        }
        break;  // IF, GOTO, space, volatile: no text of their own
      }
      case 0x1C: {
        const char* e = ErrorText(*Take(1));
        stack_.push_back({e ? e : "#N/A", kPrimary});
        break;
      }
      case 0x1D:
        stack_.push_back({*Take(1) ? "TRUE" : "FALSE", kPrimary});
        break;
      case 0x1E:
        stack_.push_back({std::to_string(Load16(Take(2))), kPrimary});
        break;
      case 0x1F:
        stack_.push_back({NumberText(LoadDouble(Take(8))), kPrimary});
        break;
      case 0x20:
        Take(7);
        stack_.push_back({ArrayConstant(), kPrimary});
        break;
      case 0x21: {
        uint16_t index = Load16(Take(2));
        const FunctionInfo* f = FunctionByIndex(index);
        if (!f) Bad("unknown built-in function " + std::to_string(index));
        Function(index, f->minArgs);
        break;
      }
      case 0x22: {
        const uint8_t* p = Take(3);
        uint16_t index = Load16(p + 1);
        if (index & 0x8000) Bad("command-sheet function in a worksheet formula");
        Function(index, p[0] & 0x7F);
        break;
      }
      case 0x23: {
        uint16_t index = Load16(Take(4));
        std::string name = ctx_.NameAt(index);
        if (name.empty()) Bad("name index " + std::to_string(index) + " not defined");
        stack_.push_back({name, kPrimary});
        break;
      }
      case 0x18:
        Extended();
        break;
      case 0x24:
      case 0x2C: {
        const uint8_t* p = Take(4);
        stack_.push_back({CellText(Load16(p), Load16(p + 2), ptg == 0x2C), kPrimary});
        break;
      }
      case 0x25:
      case 0x2D: {
        const uint8_t* p = Take(8);
        stack_.push_back(
            {AreaText(Load16(p), Load16(p + 2), Load16(p + 4), Load16(p + 6), ptg == 0x2D),
             kPrimary});
        break;
      }
      case 0x26:
      case 0x27:
      case 0x28: {
        Take(6);  // the sub-expression that follows computes the value
        if (ptg == 0x26) {
          size_t count = Load16(TakeExtra(2));
          TakeExtra(count * 8);
        }
        break;
      }
      case 0x29:
      case 0x2E:
      case 0x2F:
        Take(2);
        break;
      case 0x2A:
        Take(4);
        stack_.push_back({"#REF!", kPrimary});
        break;
      case 0x2B:
        Take(8);
        stack_.push_back({"#REF!", kPrimary});
        break;
      case 0x39: {
        const uint8_t* p = Take(6);
        std::string name = ctx_.ExternName(Load16(p), Load16(p + 2));
        if (name.empty()) Bad("external name " + std::to_string(Load16(p + 2)) + " not defined");
        stack_.push_back({name, kPrimary});
        break;
      }
      case 0x3A: {
        const uint8_t* p = Take(6);
        std::string prefix = Prefix(Load16(p));
        stack_.push_back(
            {prefix.empty() ? "#REF!" : prefix + CellText(Load16(p + 2), Load16(p + 4), false),
             kPrimary});
        break;
      }
      case 0x3B: {
        const uint8_t* p = Take(10);
        std::string prefix = Prefix(Load16(p));
        stack_.push_back({prefix.empty() ? "#REF!"
                                         : prefix + AreaText(Load16(p + 2), Load16(p + 4),
                                                             Load16(p + 6), Load16(p + 8), false),
                          kPrimary});
        break;
      }
      case 0x3C:
      case 0x3D: {
        const uint8_t* p = Take(ptg == 0x3C ? 6 : 10);
        stack_.push_back({Prefix(Load16(p)) + "#REF!", kPrimary});
        break;
      }
      case 0x01:
        Bad("shared or array formula reference inside a formula");
      case 0x02:
        Bad("data table formula");
      default:
        Bad("unknown token " + Hex(ptg));
    }
  }

  std::span<const uint8_t> t_;
  std::span<const uint8_t> extra_;
  const FormulaContext& ctx_;
  FormulaSite site_;
  size_t pos_ = 0;
  size_t extraPos_ = 0;
  std::vector<Item> stack_;
};

}  // namespace

const char* ErrorText(uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    default:
      return nullptr;
  }
}

std::optional<size_t> TokenSize(std::span<const uint8_t> tokens, size_t i) {
  uint8_t base = BaseToken(tokens[i]);
  if (base >= 0x03 && base <= 0x16) return 1;
  switch (base) {
    case 0x17:
      if (i + 2 >= tokens.size()) return std::nullopt;
      return 3 + ((tokens[i + 2] & 1) ? 2 * size_t(tokens[i + 1]) : tokens[i + 1]);
    case 0x18:  // extended: subtype and four bytes
      return 6;
    case 0x19: {
      if (i + 3 >= tokens.size()) return std::nullopt;
      size_t size = 4;
      if (tokens[i + 1] & 0x04) size += (size_t(Load16(&tokens[i + 2])) + 1) * 2;
      return size;
    }
    case 0x1C:
    case 0x1D:
      return 2;
    case 0x1E:
    case 0x21:
    case 0x29:
    case 0x2E:
    case 0x2F:
      return 3;
    case 0x22:
      return 4;
    case 0x23:
    case 0x24:
    case 0x2A:
    case 0x2C:
      return 5;
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x39:
    case 0x3A:
    case 0x3C:
      return 7;
    case 0x20:
      return 8;
    case 0x1F:
    case 0x25:
    case 0x2B:
    case 0x2D:
      return 9;
    case 0x3B:
    case 0x3D:
      return 11;
    default:
      return std::nullopt;
  }
}

std::string DecodeFormula(std::span<const uint8_t> tokens, std::span<const uint8_t> extra,
                          const FormulaContext& context, FormulaSite site) {
  return Decoder(tokens, extra, context, site).Run();
}

std::string ZeroBasedColumnLetters(int32_t column) {
  std::string s;
  int32_t n = column + 1;
  while (n > 0) {
    int32_t r = (n - 1) % 26;
    s.insert(s.begin(), char('A' + r));
    n = (n - 1) / 26;
  }
  return s;
}

std::string QuoteSheetName(const std::string& name) {
  // The engine's own rule, so texts read from .xls compare equal to the ones it renders.
  return formula::QuoteSheetName(name);
}

std::string NumberText(double value) {
  if (std::isnan(value) || std::isinf(value)) return "#NUM!";
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string s(buffer, end);
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  return s;
}

}  // namespace tally::sheet::xls
