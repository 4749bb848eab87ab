#include "spreadsheet/formula/parser.h"

#include <charconv>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "spreadsheet/formula/functions.h"

namespace tally::sheet::formula {
namespace {

struct ParseError {
  std::string what;
};

bool EndsOperand(TokenKind k) {
  return k == TokenKind::Reference || k == TokenKind::Name || k == TokenKind::CloseParen ||
         k == TokenKind::Number || k == TokenKind::String || k == TokenKind::Bool ||
         k == TokenKind::Error;
}
bool StartsOperand(TokenKind k) {
  return k == TokenKind::Reference || k == TokenKind::Name || k == TokenKind::OpenParen ||
         k == TokenKind::Function;
}

class Parser {
 public:
  Parser(std::string_view text, Expr& out) : s_(text), out_(out) {
    std::vector<Token> raw = Tokenize(text);
    // Blanks are dropped, except between two references, where they intersect.
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i].kind != TokenKind::Space) {
        tokens_.push_back(raw[i]);
        continue;
      }
      if (!tokens_.empty() && i + 1 < raw.size() && EndsOperand(tokens_.back().kind) &&
          StartsOperand(raw[i + 1].kind) && tokens_.back().kind != TokenKind::Number)
        tokens_.push_back(Token{TokenKind::Space, raw[i].begin, raw[i].end, {}});
    }
  }

  uint32_t Run() {
    uint32_t root = Comparison();
    if (at_ != tokens_.size()) Fail("unexpected " + std::string(Text(tokens_[at_])));
    return root;
  }

 private:
  [[noreturn]] void Fail(std::string what) { throw ParseError{std::move(what)}; }

  std::string_view Text(const Token& t) const { return s_.substr(t.begin, t.end - t.begin); }
  const Token* Peek() const { return at_ < tokens_.size() ? &tokens_[at_] : nullptr; }
  bool IsOp(std::string_view op) const {
    const Token* t = Peek();
    return t && t->kind == TokenKind::Operator && Text(*t) == op;
  }
  bool IsKind(TokenKind k) const {
    const Token* t = Peek();
    return t && t->kind == k;
  }

  uint32_t Add(Node n) {
    out_.nodes.push_back(std::move(n));
    return uint32_t(out_.nodes.size() - 1);
  }
  uint32_t Binary(Op op, uint32_t a, uint32_t b) {
    Node n;
    n.kind = Node::Kind::Binary;
    n.op = op;
    n.args = {a, b};
    return Add(std::move(n));
  }
  uint32_t Unary(Op op, uint32_t a) {
    Node n;
    n.kind = Node::Kind::Unary;
    n.op = op;
    n.args = {a};
    return Add(std::move(n));
  }

  uint32_t Comparison() {
    uint32_t left = Concat();
    for (;;) {
      static const std::pair<std::string_view, Op> kOps[] = {{"=", Op::Eq}, {"<>", Op::Ne},
                                                             {"<", Op::Lt}, {"<=", Op::Le},
                                                             {">", Op::Gt}, {">=", Op::Ge}};
      bool found = false;
      for (auto [text, op] : kOps) {
        if (IsOp(text)) {
          ++at_;
          left = Binary(op, left, Concat());
          found = true;
          break;
        }
      }
      if (!found) return left;
    }
  }
  uint32_t Concat() {
    uint32_t left = Additive();
    while (IsOp("&")) {
      ++at_;
      left = Binary(Op::Concat, left, Additive());
    }
    return left;
  }
  uint32_t Additive() {
    uint32_t left = Multiplicative();
    for (;;) {
      if (IsOp("+")) {
        ++at_;
        left = Binary(Op::Add, left, Multiplicative());
      } else if (IsOp("-")) {
        ++at_;
        left = Binary(Op::Sub, left, Multiplicative());
      } else {
        return left;
      }
    }
  }
  uint32_t Multiplicative() {
    uint32_t left = Power();
    for (;;) {
      if (IsOp("*")) {
        ++at_;
        left = Binary(Op::Mul, left, Power());
      } else if (IsOp("/")) {
        ++at_;
        left = Binary(Op::Div, left, Power());
      } else {
        return left;
      }
    }
  }
  uint32_t Power() {
    uint32_t left = Prefix();
    while (IsOp("^")) {
      ++at_;
      left = Binary(Op::Pow, left, Prefix());
    }
    return left;
  }
  uint32_t Prefix() {
    if (IsOp("-")) {
      ++at_;
      return Unary(Op::Neg, Prefix());
    }
    if (IsOp("+")) {
      ++at_;
      return Unary(Op::Plus, Prefix());
    }
    uint32_t v = Intersection();
    while (IsOp("%")) {
      ++at_;
      v = Unary(Op::Percent, v);
    }
    return v;
  }
  uint32_t Intersection() {
    uint32_t left = RangeOp();
    while (IsKind(TokenKind::Space)) {
      ++at_;
      left = Binary(Op::Isect, left, RangeOp());
    }
    return left;
  }
  uint32_t RangeOp() {
    uint32_t left = Primary();
    while (IsOp(":")) {
      ++at_;
      left = Binary(Op::Range, left, Primary());
    }
    return left;
  }

  uint32_t Literal(Value v) {
    Node n;
    n.kind = Node::Kind::Literal;
    n.literal = std::move(v);
    return Add(std::move(n));
  }

  static std::string Unquote(std::string_view t) {
    std::string out;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
      out += t[i];
      if (t[i] == '"' && i + 2 < t.size() && t[i + 1] == '"') ++i;
    }
    return out;
  }
  static double NumberOf(std::string_view t) {
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
  }

  Value ArrayElement() {
    bool negative = false;
    if (IsOp("-")) {
      negative = true;
      ++at_;
    }
    const Token* t = Peek();
    if (!t) Fail("unterminated array constant");
    ++at_;
    switch (t->kind) {
      case TokenKind::Number:
        return Value::Number(negative ? -NumberOf(Text(*t)) : NumberOf(Text(*t)));
      case TokenKind::String:
        return Value::Text(Unquote(Text(*t)));
      case TokenKind::Bool:
        return Value::Bool(SameLetters(Text(*t), "TRUE"));
      case TokenKind::Error:
        return Value::Error(ErrFromText(Text(*t)).value_or(Err::Value));
      case TokenKind::Reference:
        if (t->ref.invalid) return Value::Error(Err::Ref);
        [[fallthrough]];
      default:
        Fail("unsupported array constant element");
    }
  }

  uint32_t ArrayConstant() {
    ArrayData a;
    int32_t cols = 0, inRow = 0;
    a.rows = 1;
    for (;;) {
      a.cells.push_back(ArrayElement());
      ++inRow;
      if (IsKind(TokenKind::Comma)) {
        ++at_;
        continue;
      }
      if (cols && inRow != cols) Fail("array constant rows of different lengths");
      cols = inRow;
      if (IsKind(TokenKind::Semicolon)) {
        ++at_;
        ++a.rows;
        inRow = 0;
        continue;
      }
      if (IsKind(TokenKind::ArrayClose)) {
        ++at_;
        break;
      }
      Fail("malformed array constant");
    }
    a.cols = cols;
    return Literal(Value::Array(std::move(a)));
  }

  uint32_t Call(std::string_view word) {
    std::string name = Uppered(word);
    for (std::string_view prefix : {"_XLFN.", "_XLWS."})
      if (name.starts_with(prefix)) name.erase(0, prefix.size());
    Node n;
    n.kind = Node::Kind::Func;
    n.fn = FindFunction(name);
    n.name = std::move(name);
    if (!IsKind(TokenKind::OpenParen)) Fail("\"(\" expected after " + n.name);
    ++at_;
    if (IsKind(TokenKind::CloseParen)) {
      ++at_;
      return Add(std::move(n));
    }
    for (;;) {
      if (IsKind(TokenKind::Comma) || IsKind(TokenKind::CloseParen)) {
        Node m;
        m.kind = Node::Kind::Missing;
        n.args.push_back(Add(std::move(m)));
      } else {
        n.args.push_back(Comparison());
      }
      if (IsKind(TokenKind::Comma)) {
        ++at_;
        continue;
      }
      if (IsKind(TokenKind::CloseParen)) {
        ++at_;
        break;
      }
      Fail("\")\" expected after the arguments of " + n.name);
    }
    return Add(std::move(n));
  }

  uint32_t Primary() {
    // Nesting deeper than any spreadsheet allows (64 levels of functions) is refused before
    // it can exhaust the stack.
    if (++depth_ > kMaxDepth) Fail("formula nested too deep");
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{depth_};
    const Token* t = Peek();
    if (!t) Fail("operand expected at the end");
    ++at_;
    switch (t->kind) {
      case TokenKind::Number:
        return Literal(Value::Number(NumberOf(Text(*t))));
      case TokenKind::String:
        return Literal(Value::Text(Unquote(Text(*t))));
      case TokenKind::Bool:
        return Literal(Value::Bool(SameLetters(Text(*t), "TRUE")));
      case TokenKind::Error:
        return Literal(Value::Error(ErrFromText(Text(*t)).value_or(Err::Value)));
      case TokenKind::Reference: {
        Node n;
        n.kind = Node::Kind::Ref;
        n.ref = t->ref;
        return Add(std::move(n));
      }
      case TokenKind::Name: {
        Node n;
        n.kind = Node::Kind::Name;
        n.name = std::string(Text(*t));
        return Add(std::move(n));
      }
      case TokenKind::Function:
        return Call(Text(*t));
      case TokenKind::ArrayOpen:
        return ArrayConstant();
      case TokenKind::OpenParen: {
        uint32_t inner = Comparison();
        while (IsKind(TokenKind::Comma)) {  // a union of references
          ++at_;
          inner = Binary(Op::Union, inner, Comparison());
        }
        if (!IsKind(TokenKind::CloseParen)) Fail("\")\" expected");
        ++at_;
        return inner;
      }
      default:
        Fail("unexpected " + std::string(Text(*t)));
    }
  }

  std::string_view s_;
  Expr& out_;
  std::vector<Token> tokens_;
  size_t at_ = 0;
  int depth_ = 0;
  static constexpr int kMaxDepth = 512;
};

}  // namespace

Expr Parse(std::string_view formula) {
  Expr e;
  try {
    Parser p(formula, e);
    e.root = p.Run();
  } catch (const ParseError& err) {
    e.error = err.what;
    e.nodes.clear();
  } catch (const Error& err) {
    e.error = err.Description();
    e.nodes.clear();
  }
  return e;
}

}  // namespace tally::sheet::formula
