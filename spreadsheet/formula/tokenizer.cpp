/*
 * Splits formula text into tokens, parses A1 references into rows, columns and sheet names, and
 * writes changed references back as text. Tokenize goes left to right and tries the readings in a
 * fixed order, references before numbers and names, because 1:3 or A1 would otherwise be taken for
 * those. A reference is read by ParseSheetPrefix and then ParseRefBody, whose parsers return the
 * end position, or 0 for no match. RewriteReferences uses the byte ranges in the tokens to splice
 * RenderRef's output into the original text, so tokens must be used with the very text they came
 * from.
 */
#include "spreadsheet/formula/tokenizer.h"
#include <optional>

#include <cstring>

#include "automation/ascii_case.h"
#include "automation/error.h"

namespace tally::sheet::formula {
namespace {

// Characters that are a token of their own.
std::optional<TokenKind> PunctuationKind(char c) {
  switch (c) {
    case '(':
      return TokenKind::OpenParen;
    case ')':
      return TokenKind::CloseParen;
    case ',':
      return TokenKind::Comma;
    case ';':
      return TokenKind::Semicolon;
    case '{':
      return TokenKind::ArrayOpen;
    case '}':
      return TokenKind::ArrayClose;
    default:
      return std::nullopt;
  }
}

bool IsAlpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Characters of names and unquoted sheet names (UTF-8 continuation bytes included).
bool IsNameChar(char c) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
  // comparison.
  return IsAlpha(c) || IsDigit(c) || c == '_' || c == '.' || c == '\\' || c == '?' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameStart(char c) {
  return IsAlpha(c) || c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

// The position is a byte offset counted from 1 in the text after the "=", so the "=" shown in the
// message is not counted.
[[noreturn]] void Fail(std::string_view formula, size_t pos, const char* what) {
  throw Error(errc::kApplicationDefined, "formula =" + std::string(formula) + ": position " +
                                             std::to_string(pos + 1) + ": " + what);
}

// Parses "$A$1" style cell at pos; returns the end or 0 when there is none.
struct CellPart {
  int32_t row = 0, col = 0;
  bool absRow = false, absCol = false;
};

// A leading $ sets *abs even when the parse then fails, while *col is written only on success.
size_t ParseColumnPart(std::string_view s, size_t pos, int32_t* col, bool* abs) {
  size_t p = pos;
  *abs = false;
  if (p < s.size() && s[p] == '$') {
    *abs = true;
    ++p;
  }
  size_t start = p;
  while (p < s.size() && IsAlpha(s[p]) && p - start < 4) ++p;
  // The loop above reads up to four letters, so a fourth one shows the word is too long to be a
  // column instead of being cut to three.
  if (p == start || p - start > 3) return 0;
  int32_t c = ColumnFromLetters(s.substr(start, p - start));
  // Three letters can reach ZZZ, 18278, so the sheet's limit is tested as well; XFD, 16384, is the
  // last column accepted.
  if (c == 0 || c > kMaxColumnsXlsx) return 0;
  *col = c;
  return p;
}

size_t ParseRowPart(std::string_view s, size_t pos, int32_t* row, bool* abs) {
  size_t p = pos;
  *abs = false;
  if (p < s.size() && s[p] == '$') {
    *abs = true;
    ++p;
  }
  size_t start = p;
  int64_t r = 0;
  while (p < s.size() && IsDigit(s[p]) && p - start < 8) r = r * 10 + (s[p++] - '0');
  if (p == start || r == 0 || r > kMaxRowsXlsx) return 0;
  // The loop stops after eight digits; a ninth means the number was not read whole.
  if (p < s.size() && IsDigit(s[p])) return 0;
  *row = static_cast<int32_t>(r);
  return p;
}

size_t ParseCell(std::string_view s, size_t pos, CellPart* out) {
  size_t p = ParseColumnPart(s, pos, &out->col, &out->absCol);
  if (!p) return 0;
  p = ParseRowPart(s, p, &out->row, &out->absRow);
  if (!p) return 0;
  return p;
}

// True when the character after a reference cannot continue a name or call a function.
bool EndsHere(std::string_view s, size_t p) {
  if (p >= s.size()) return true;
  char c = s[p];
  // LOG10 reads as column LOG, row 10, and only the "(" after it shows that it is a function. In
  // the same way "!" marks a sheet name and "[" a table name.
  return !(IsNameChar(c) || c == '(' || c == '[' || c == '!');
}

// A reference body (no sheet prefix) at pos: cell, area, rows, columns or #REF!.
size_t ParseRefBody(std::string_view s, size_t pos, Ref* ref) {
  // Only this exact spelling becomes an invalid reference that keeps its sheet prefix. Its rows
  // and columns stay 0, so users of a Ref must check invalid before relying on them.
  if (s.substr(pos, 5) == "#REF!") {
    ref->invalid = true;
    ref->kind = Ref::Kind::Cell;
    return pos + 5;
  }
  CellPart a;
  size_t p = ParseCell(s, pos, &a);
  if (p) {
    CellPart b;
    // The longer reading is tried first. In A1:INDEX(B1,2) the second corner fails, so A1 is
    // returned as a cell and the ":" becomes an operator token.
    size_t q = (p < s.size() && s[p] == ':') ? ParseCell(s, p + 1, &b) : 0;
    if (q && EndsHere(s, q)) {
      ref->kind = Ref::Kind::Area;
      // Corners are stored as written, not sorted: B5:A1 keeps row1 5 and row2 1. Code that walks
      // or shifts an area has to order them itself.
      ref->row1 = a.row, ref->col1 = a.col, ref->absRow1 = a.absRow, ref->absCol1 = a.absCol;
      ref->row2 = b.row, ref->col2 = b.col, ref->absRow2 = b.absRow, ref->absCol2 = b.absCol;
      return q;
    }
    if (EndsHere(s, p)) {
      ref->kind = Ref::Kind::Cell;
      ref->row1 = ref->row2 = a.row, ref->col1 = ref->col2 = a.col;
      ref->absRow1 = ref->absRow2 = a.absRow, ref->absCol1 = ref->absCol2 = a.absCol;
      return p;
    }
    return 0;
  }
  // Whole columns "A:C".
  int32_t c1, c2;
  bool ac1, ac2;
  p = ParseColumnPart(s, pos, &c1, &ac1);
  if (p && p < s.size() && s[p] == ':') {
    size_t q = ParseColumnPart(s, p + 1, &c2, &ac2);
    if (q && EndsHere(s, q) && !(q < s.size() && IsDigit(s[q]))) {
      ref->kind = Ref::Kind::Columns;
      ref->col1 = c1, ref->col2 = c2, ref->absCol1 = ac1, ref->absCol2 = ac2;
      // The open direction is filled with the sheet's full extent, so code that moves rows must
      // look at kind, not just at the row numbers.
      ref->row1 = 1, ref->row2 = kMaxRowsXlsx;
      return q;
    }
  }
  // Whole rows "1:3".
  int32_t r1, r2;
  bool ar1, ar2;
  p = ParseRowPart(s, pos, &r1, &ar1);
  if (p && p < s.size() && s[p] == ':') {
    size_t q = ParseRowPart(s, p + 1, &r2, &ar2);
    if (q && EndsHere(s, q) && !(q < s.size() && s[q] == '.')) {
      ref->kind = Ref::Kind::Rows;
      ref->row1 = r1, ref->row2 = r2, ref->absRow1 = ar1, ref->absRow2 = ar2;
      ref->col1 = 1, ref->col2 = kMaxColumnsXlsx;
      return q;
    }
  }
  return 0;
}

// A sheet prefix ending in "!" at pos: 'Quoted'! or Name! or Name:Name!.
size_t ParseSheetPrefix(std::string_view s, size_t pos, Ref* ref) {
  size_t p = pos;
  std::string first, last;
  // Reads one name and moves p past it. Inside quotes a doubled quote stands for one, so 'It''s'
  // gives It's; an empty or unclosed quoted name fails.
  auto readName = [&](std::string* name) -> bool {
    if (p < s.size() && s[p] == '\'') {
      ++p;
      while (true) {
        if (p >= s.size()) return false;
        if (s[p] == '\'') {
          if (p + 1 < s.size() && s[p + 1] == '\'') {
            *name += '\'';
            p += 2;
            continue;
          }
          ++p;
          return !name->empty();
        }
        *name += s[p++];
      }
    }
    size_t start = p;
    if (p < s.size() && s[p] == '[') {  // external workbook: [1]Sheet1!A1
      return false;
    }
    while (p < s.size() && (IsNameChar(s[p]))) ++p;
    if (p == start) return false;
    *name = std::string(s.substr(start, p - start));
    return true;
  };
  if (!readName(&first)) return 0;
  if (p < s.size() && s[p] == ':') {
    ++p;
    if (!readName(&last)) return 0;
  }
  // Without the "!" this was no prefix: A1:B2 gets this far as two names. ref is filled only
  // below, so a failed attempt leaves it untouched for ParseRefBody.
  if (p >= s.size() || s[p] != '!') return 0;
  ref->hasSheet = true;
  ref->sheet = std::move(first);
  ref->lastSheet = std::move(last);
  return p + 1;
}

// An upper-case #REF! is taken as a reference before this table is searched; its entry here serves
// other letter cases, such as #ref!.
const char* const kErrors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                               "#NAME?", "#NUM!",   "#N/A",    "#GETTING_DATA"};

}  // namespace

int32_t ColumnFromLetters(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  int32_t c = 0;
  for (char ch : letters) {
    if (!IsAlpha(ch)) return 0;
    // Letters are digits 1 to 26, so AB is 1 * 26 + 2 = 28. The result can exceed kMaxColumnsXlsx,
    // which callers must check.
    c = c * 26 + (UpperLetter(ch) - 'A' + 1);
  }
  return c;
}

std::string ColumnLetters(int32_t column) {
  char buf[8];
  int n = 0;
  while (column > 0 && n < 7) {
    // There is no zero digit, hence the - 1: 28 gives B and leaves 1, which gives A, and the loop
    // below turns BA into AB. A column of 0 or less yields an empty string.
    int32_t rem = (column - 1) % 26;
    buf[n++] = static_cast<char>('A' + rem);
    column = (column - 1) / 26;
  }
  std::string out(n, ' ');
  for (int i = 0; i < n; ++i) out[i] = buf[n - 1 - i];
  return out;
}

bool SameSheetName(std::string_view a, std::string_view b) {
  return SameLetters(a, b);
}

std::string QuoteSheetName(std::string_view name) {
  bool plain = !name.empty() && IsNameStart(name[0]);
  for (char c : name)
    if (!IsNameChar(c)) plain = false;
  if (plain) {
    // A name that reads as a cell (A1, R1C1) or a boolean needs quotes too.
    Ref probe;
    // The whole name must read as a reference. A failed parse returns 0, which cannot equal the
    // size because an empty name is not plain.
    if (ParseRefBody(name, 0, &probe) == name.size()) plain = false;
    if (SameSheetName(name, "TRUE") || SameSheetName(name, "FALSE")) plain = false;
    // ParseRefBody does not catch R1C1, since the C after R1 continues the word. This test is
    // broader than that form and quotes a name like C3PO too.
    if (name.size() >= 2 && (UpperLetter(name[0]) == 'R' || UpperLetter(name[0]) == 'C') &&
        IsDigit(name[1]))
      plain = false;
  }
  if (plain) return std::string(name);
  std::string out = "'";
  for (char c : name) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string RenderRef(const Ref& ref) {
  std::string out;
  if (ref.hasSheet) {
    if (ref.lastSheet.empty()) {
      out = QuoteSheetName(ref.sheet);
    } else {
      // The colon is no name character, so this form always comes out in quotes. Jan and Mar are
      // then put back to Jan:Mar, while Q 1 and Q 3 stay 'Q 1:Q 3'.
      std::string both = QuoteSheetName(ref.sheet + ":" + ref.lastSheet);
      // Quote the pair as one when either needs quotes, as spreadsheets write it.
      if (QuoteSheetName(ref.sheet) == ref.sheet && QuoteSheetName(ref.lastSheet) == ref.lastSheet)
        both = ref.sheet + ":" + ref.lastSheet;
      out = both;
    }
    out += '!';
  }
  // The sheet prefix is already in out, which is how Sheet1!#REF! keeps its sheet.
  if (ref.invalid) return out + "#REF!";
  auto col = [&](int32_t c, bool abs) {
    if (abs) out += '$';
    out += ColumnLetters(c);
  };
  auto row = [&](int32_t r, bool abs) {
    if (abs) out += '$';
    out += std::to_string(r);
  };
  switch (ref.kind) {
    case Ref::Kind::Cell:
      col(ref.col1, ref.absCol1);
      row(ref.row1, ref.absRow1);
      break;
    case Ref::Kind::Area:
      col(ref.col1, ref.absCol1);
      row(ref.row1, ref.absRow1);
      out += ':';
      col(ref.col2, ref.absCol2);
      row(ref.row2, ref.absRow2);
      break;
    case Ref::Kind::Rows:
      row(ref.row1, ref.absRow1);
      out += ':';
      row(ref.row2, ref.absRow2);
      break;
    case Ref::Kind::Columns:
      col(ref.col1, ref.absCol1);
      out += ':';
      col(ref.col2, ref.absCol2);
      break;
  }
  return out;
}

bool RewriteReferences(std::string_view formula, const std::vector<Token>& tokens,
                       const std::function<bool(Ref&)>& fn, std::string* out) {
  std::string result;
  size_t copied = 0;
  bool changed = false;
  for (const Token& t : tokens) {
    if (t.kind != TokenKind::Reference) continue;
    // fn works on a copy, so the tokens stay as parsed, and edits made by an fn that returns false
    // are dropped.
    Ref ref = t.ref;
    if (!fn(ref)) continue;
    if (!changed) result.reserve(formula.size() + 8);
    changed = true;
    // copied marks the end of the last replaced token. Changing B2 to B3 in A1+B2*2 copies "A1+",
    // appends B3, and leaves "*2" for the final append. Tokens must therefore be in text order.
    result.append(formula.substr(copied, t.begin - copied));
    result += RenderRef(ref);
    copied = t.end;
  }
  if (!changed) return false;
  result.append(formula.substr(copied));
  *out = std::move(result);
  return true;
}

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  Tokenize(s, tokens);
  return tokens;
}

void Tokenize(std::string_view s, std::vector<Token>& tokens) {
  // Clearing keeps the capacity, which is what makes reusing one vector worthwhile; it also
  // removes what a failed earlier call left behind.
  tokens.clear();
  tokens.reserve(s.size() / 3 + 2);
  size_t i = 0;
  auto push = [&](TokenKind kind, size_t begin, size_t end) {
    tokens.push_back(Token{kind, static_cast<uint32_t>(begin), static_cast<uint32_t>(end), {}});
  };
  // True where a reference may start: not right after a value (then ":" etc. are operators).
  while (i < s.size()) {
    char c = s[i];
    size_t start = i;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
      // Whitespace gets a token of its own, so a caller that matches tokens by position has to
      // remove it first.
      push(TokenKind::Space, start, i);
      continue;
    }
    if (c == '"') {
      ++i;
      while (true) {
        if (i >= s.size()) Fail(s, start, "unterminated text");
        if (s[i] == '"') {
          // A doubled quote is text and does not end the string; the token keeps both characters
          // as written.
          if (i + 1 < s.size() && s[i + 1] == '"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      push(TokenKind::String, start, i);
      continue;
    }
    // References, with or without a sheet prefix.
    if (c == '\'' || c == '$' || IsNameStart(c) || IsDigit(c) || c == '#') {
      Ref ref;
      size_t p = i;
      if (c == '\'' || IsNameStart(c)) {
        size_t q = ParseSheetPrefix(s, i, &ref);
        if (q) {
          p = q;
        } else if (c == '\'') {
          // An apostrophe can start nothing but a sheet name, so a failed prefix is an error here,
          // whereas an unquoted word may still turn out to be a name or function.
          Fail(s, start, "unterminated or misplaced sheet name");
        }
      }
      bool digitStart = p < s.size() && IsDigit(s[p]);
      size_t q = (p < s.size()) ? ParseRefBody(s, p, &ref) : 0;
      // A bare number is no row range unless followed by ":digits".
      if (q && (!digitStart || ref.kind == Ref::Kind::Rows)) {
        tokens.push_back(Token{TokenKind::Reference, static_cast<uint32_t>(start),
                               static_cast<uint32_t>(q), std::move(ref)});
        i = q;
        continue;
      }
      // For Sheet1!Total the prefix matched but no reference followed, so prefix and word become
      // one Name token that RewriteReferences copies unchanged.
      if (ref.hasSheet) {
        // Sheet!Name (a sheet-level defined name) or something unknown: keep as a name.
        size_t e = p;
        while (e < s.size() && (IsNameChar(s[e]) || s[e] == '$')) ++e;
        if (e == p) Fail(s, p, "reference expected after the sheet name");
        push(TokenKind::Name, start, e);
        i = e;
        continue;
      }
    }
    if (c == '#') {
      bool found = false;
      for (const char* e : kErrors) {
        size_t n = std::strlen(e);
        if (s.size() - i >= n && SameSheetName(s.substr(i, n), e)) {
          push(TokenKind::Error, i, i + n);
          i += n;
          found = true;
          break;
        }
      }
      if (found) continue;
      Fail(s, i, "unknown error value");
    }
    if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      while (i < s.size() && IsDigit(s[i])) ++i;
      if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i;
      }
      // The exponent is taken only when a digit follows, with or without a sign: 1E+5 is one
      // number, while 1E is the number 1 and the name E.
      if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        if (e < s.size() && IsDigit(s[e])) {
          i = e;
          while (i < s.size() && IsDigit(s[i])) ++i;
        }
      }
      push(TokenKind::Number, start, i);
      continue;
    }
    if (IsNameStart(c) || c == '[' || c == '$') {
      // Names, functions, external and table references: brackets are kept whole.
      int depth = 0;
      while (i < s.size()) {
        char d = s[i];
        // Inside brackets any character is accepted, spaces and operators included, so
        // Table1[[#All],[Unit Price]] stays one token. depth counts the nesting and must be back
        // at 0 at the end.
        if (d == '[') {
          ++depth;
        } else if (d == ']') {
          if (depth == 0) break;
          --depth;
        } else if (depth == 0 && !(IsNameChar(d) || d == '$' || d == '!')) {
          break;
        }
        ++i;
      }
      if (depth != 0) Fail(s, start, "unterminated bracket");
      std::string_view word = s.substr(start, i - start);
      // Tested before the boolean words, so TRUE( starts a function call while a bare TRUE is a
      // Bool.
      if (i < s.size() && s[i] == '(') {
        push(TokenKind::Function, start, i);
      } else if (SameSheetName(word, "TRUE") || SameSheetName(word, "FALSE")) {
        push(TokenKind::Bool, start, i);
      } else {
        push(TokenKind::Name, start, i);
      }
      if (i == start) ++i;
      continue;
    }
    if (auto kind = PunctuationKind(c)) {
      push(*kind, i, i + 1);
      ++i;
      continue;
    }
    switch (c) {
      case '<':
      case '>': {
        // <=, >= and <> are one operator each.
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        const size_t length = next == '=' || (c == '<' && next == '>') ? 2 : 1;
        push(TokenKind::Operator, i, i + length);
        i += length;
        // Here and below, continue goes on with the while loop, not just past the switch.
        continue;
      }
      case '+':
      case '-':
      case '*':
      case '/':
      case '^':
      case '&':
      case '=':
      case '%':
      // Reaches this point only when the reference parser did not take the colon as part of an
      // area, whole rows or columns, or a 3-D sheet prefix.
      case ':':
      case '@':
        push(TokenKind::Operator, i, i + 1);
        ++i;
        continue;
      default:
        // Throwing is also what keeps the loop finite, as i has not moved for this character.
        Fail(s, i, "unexpected character");
    }
  }
}

}  // namespace tally::sheet::formula
