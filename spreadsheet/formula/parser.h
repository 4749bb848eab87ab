#pragma once
// Formula text (A1 notation, no "=") into an expression tree, from the shared tokenizer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/formula/value.h"

namespace tally::sheet::formula {

struct FunctionDef;

enum class Op : uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Pow,
  Concat,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,  // binary, on values
  Range,
  Isect,
  Union,  // binary, on references
  Neg,
  Plus,
  Percent,  // unary
};

struct Node {
  enum class Kind : uint8_t { Literal, Ref, Name, Func, Unary, Binary, Missing };
  Kind kind = Kind::Literal;
  Op op = Op::Add;
  Value literal;                    // Literal: a scalar or an array constant
  Ref ref;                          // Ref: as written; the sheet is resolved by the engine
  std::string name;                 // Name: as written; Func: upper case, prefixes dropped
  const FunctionDef* fn = nullptr;  // Func: nullptr when no such function is known
  std::vector<uint32_t> args;       // children
};

struct Expr {
  std::vector<Node> nodes;
  uint32_t root = 0;
  std::string error;  // not empty when the text does not parse
};

Expr Parse(std::string_view formula);

}  // namespace tally::sheet::formula
