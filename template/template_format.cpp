#include "template/template_format.h"

#include "automation/error.h"
#include "automation/variant.h"
#include "database/sql_names.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/model.h"
#include "spreadsheet/workbook.h"

namespace tally::tmpl {

namespace {

constexpr std::string_view kOpen = "[";
constexpr std::string_view kOpenWide = "［";
constexpr std::string_view kClose = "]";
constexpr std::string_view kCloseWide = "］";

// Length in bytes of the UTF-8 sequence that starts with this byte (1 for stray bytes, so a
// malformed text still walks forward).
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Byte offsets of the characters of text, plus text.size() at the end.
std::vector<size_t> CharacterOffsets(std::string_view text) {
  std::vector<size_t> offsets;
  size_t i = 0;
  while (i < text.size()) {
    offsets.push_back(i);
    i += SequenceLength(static_cast<unsigned char>(text[i]));
    if (i > text.size()) i = text.size();
  }
  offsets.push_back(text.size());
  return offsets;
}

bool IsOpening(std::string_view character) {
  return character == kOpen || character == kOpenWide;
}
bool IsClosing(std::string_view character) {
  return character == kClose || character == kCloseWide;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  size_t at = 0;
  while ((at = text.find(what, at)) != std::string::npos) {
    text.replace(at, what.size(), with);
    at += with.size();
  }
}

int16_t WholeNumber(double value) {
  return static_cast<int16_t>(RoundHalfEven(value));
}

// Calls visit(caption) at every closing bracket that follows an opening bracket.
template <class Visit>
void WalkBrackets(std::string_view text, Visit visit) {
  const std::vector<size_t> offsets = CharacterOffsets(text);
  bool opened = false;
  size_t captionStart = 0;  // byte just after the most recent opening bracket
  for (size_t k = 0; k + 1 < offsets.size(); ++k) {
    std::string_view character = text.substr(offsets[k], offsets[k + 1] - offsets[k]);
    if (IsOpening(character)) {
      opened = true;
      captionStart = offsets[k + 1];
    } else if (IsClosing(character) && opened) {
      visit(std::string(text.substr(captionStart, offsets[k] - captionStart)));
    }
  }
}

}  // namespace

std::string CellText(sheet::Worksheet& sheet, int32_t row, int32_t column) {
  return Trim(sheet.Cells(row, column).Value().ToText());
}

bool IsFieldCell(std::string_view text) {
  const bool opening =
      text.find(kOpen) != std::string_view::npos || text.find(kOpenWide) != std::string_view::npos;
  const bool closing = text.find(kClose) != std::string_view::npos ||
                       text.find(kCloseWide) != std::string_view::npos;
  return opening && closing;
}

std::string HeaderCaption(std::string_view text) {
  const std::vector<size_t> offsets = CharacterOffsets(text);
  const size_t characters = offsets.size() - 1;
  if (characters < 2) return {};
  return std::string(text.substr(offsets[1], offsets[characters - 1] - offsets[1]));
}

std::string TotalReference(std::string_view text) {
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return {};
  return std::string(text.substr(1, text.size() - 2));
}

std::string ExpandExpression(std::string_view text, const CaptionResolver& resolve) {
  std::string expression(text);
  WalkBrackets(text, [&](const std::string& caption) {
    if (caption.empty()) return;
    const std::string name = resolve(caption);
    if (!name.empty()) ReplaceAll(expression, caption, name);
  });
  return expression;
}

int16_t FindColumnEnd(sheet::Worksheet& sheet, const std::string& endWord,
                      std::vector<int16_t>* widths) {
  if (widths) widths->clear();
  for (int32_t c = 1; c <= kMarkerSearchLimit; ++c) {
    if (CellText(sheet, 1, c) == endWord) return static_cast<int16_t>(c - 1);
    if (widths) widths->push_back(WholeNumber(sheet.Columns(c).ColumnWidth()));
  }
  return -1;
}

int16_t FindRowEnd(sheet::Worksheet& sheet, const std::string& endWord,
                   const std::string& referenceWord,
                   const std::function<void(int32_t row)>& onReference,
                   std::vector<int16_t>* heights) {
  if (heights) heights->clear();
  for (int32_t r = 1; r <= kMarkerSearchLimit; ++r) {
    const std::string text = CellText(sheet, r, 1);
    if (!referenceWord.empty() && text == referenceWord && onReference) onReference(r);
    if (text == endWord) return static_cast<int16_t>(r - 1);
    if (heights) heights->push_back(WholeNumber(sheet.Rows(r).RowHeight()));
  }
  return -1;
}

FieldScan ScanFields(sheet::Worksheet& sheet, const FieldScanOptions& options) {
  FieldScan scan;
  for (int32_t r = 1; r <= options.RowCount; ++r) {
    for (int32_t c = 1; c <= options.ColumnCount; ++c) {
      std::string text = CellText(sheet, r, c);
      if (text.empty()) continue;
      const std::string written = text;
      if (IsFieldCell(text)) {
        if (r < options.ReferenceRow) {
          text = HeaderCaption(text);
          if (text == options.SpecialCaption) {
            scan.SpecialRow = r;
            scan.SpecialColumn = c;
          } else {
            std::string fieldType;
            const std::string name = options.Lookup(text, fieldType);
            scan.Captions.push_back({r, c, text, name, true});
            if (!name.empty()) {
              scan.Fields.push_back({name, fieldType, r, c});
              scan.SourceTexts.push_back(written);
              scan.SelectItems.push_back(options.Names.Column ? options.Names.Column(name) : name);
              scan.SelectList += scan.SelectItems.back() + ",";
              ++scan.HeaderFieldCount;
            }
          }
        } else {
          const std::string expression = ExpandExpression(text, [&](const std::string& caption) {
            std::string ignoredType;
            std::string name = options.Lookup(caption, ignoredType);
            scan.Captions.push_back({r, c, caption, name, false});
            return name;
          });
          const std::string alias = options.Alias(c);
          const std::string hostAlias = options.HostAlias ? options.HostAlias(c) : alias;
          scan.Fields.push_back({alias, {}, r, c});
          scan.SourceTexts.push_back(written);
          scan.SelectItems.push_back(
              (options.Names.Expression ? options.Names.Expression(expression) : expression) +
              "  AS " + (options.Names.Alias ? options.Names.Alias(alias, hostAlias) : hostAlias));
          scan.SelectList += scan.SelectItems.back() + ",";
          sheet.Cells(r, c).SetValue(Variant(std::string()));
        }
      }
      const std::string inner = TotalReference(text);
      if (!inner.empty()) scan.Totals.push_back({r, c, inner});
    }
  }
  if (!scan.SelectList.empty()) scan.SelectList.pop_back();
  return scan;
}

SelectListNames SelectListNamesFor(db::Connection& connection, const std::string& table) {
  SelectListNames names;
  if (!connection.Dialect().NamesFromCatalogue()) return names;
  db::Connection* cn = &connection;
  names.Column = [cn, table](const std::string& column) {
    return db::ColumnRef(*cn, table, column);
  };
  names.Expression = [cn, table](const std::string& expression) {
    return db::ExpressionRef(*cn, table, expression);
  };
  names.Alias = [cn](const std::string& alias, const std::string& hostText) {
    return db::AliasRef(*cn, alias, hostText);
  };
  return names;
}

std::string AbsoluteColumnLetters(int32_t column) {
  if (column < 1 || column > sheet::MaxColumnsOf(sheet::FileFormat::Xlsx)) {
    throw Error(errc::kInvalidArgument,
                "Invalid procedure call or argument: column " + std::to_string(column));
  }
  return "$" + sheet::formula::ColumnLetters(column);
}

}  // namespace tally::tmpl
