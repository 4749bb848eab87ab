/*
 * Translates between the indices stored in formulas and the text a formula shows, in both
 * directions. Reading goes from an EXTERNSHEET index through its entry to a SUPBOOK and from there
 * to sheet or function names. Writing searches the same tables and appends a missing EXTERNSHEET
 * entry, so the tables must be saved after the formulas have been encoded. Entries are added at
 * the end and none is removed, which keeps indices already handed out valid. A failed lookup gives
 * an empty string one way and nullopt the other.
 */
#include "spreadsheet/xls/book_links.h"

#include "automation/ascii_case.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/formula_decoder.h"

namespace tally::sheet::xls {

namespace {

// Doubles each apostrophe, as quoted sheet names require; UnquoteSheet undoes it.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

std::string UnquoteSheet(std::string_view text) {
  // The size test comes first because a lone apostrophe would pass as both opening and closing
  // quote.
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::string(text);
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    out += text[i];
    // Skips the second apostrophe of a pair. The bound i + 2 keeps the closing quote from being
    // taken for one: in 'It''s' (7 characters) the pair at 3 and 4 gives a single apostrophe and
    // the loop ends before 6.
    if (text[i] == '\'' && i + 2 < text.size() && text[i + 1] == '\'') ++i;
  }
  return out;
}

BookLinks::BookLinks(std::vector<std::string> sheetNames, std::vector<SupBook> supBooks,
                     std::vector<ExternSheetEntry> externSheets, std::vector<std::string> names)
    : sheets_(std::move(sheetNames)),
      supBooks_(std::move(supBooks)),
      externSheets_(std::move(externSheets)),
      names_(std::move(names)) {}

std::string BookLinks::SheetPrefix(uint16_t externSheet) const {
  if (externSheet >= externSheets_.size()) return "";
  const ExternSheetEntry& e = externSheets_[externSheet];
  if (e.supBook >= supBooks_.size()) return "";
  const SupBook& sb = supBooks_[e.supBook];
  if (sb.internal) {
    if (e.first >= sheets_.size() || e.last >= sheets_.size()) return "";
    if (e.first == e.last) return QuoteSheetName(sheets_[e.first]);
    std::string a = QuoteSheetName(sheets_[e.first]), b = QuoteSheetName(sheets_[e.last]);
    // Names that QuoteSheetName leaves unchanged are joined bare, as in Jan:Mar. If either needs
    // quotes, one pair encloses the whole span, as in 'My Sheet:Data', so the raw names are
    // escaped here instead of joining the quoted ones.
    if (a == sheets_[e.first] && b == sheets_[e.last]) return a + ":" + b;
    return "'" + Escape(sheets_[e.first]) + ":" + Escape(sheets_[e.last]) + "'";
  }
  if (sb.addIn || e.first >= sb.sheetNames.size()) return "";
  // The number in brackets is the position in the SUPBOOK table: sheet Data of entry 2 reads
  // '[2]Data'.
  std::string book = "[" + std::to_string(e.supBook) + "]";
  std::string text = book + sb.sheetNames[e.first];
  if (e.last != e.first && e.last < sb.sheetNames.size()) text += ":" + sb.sheetNames[e.last];
  return "'" + Escape(text) + "'";
}

// Creating the entry renumbers the other SUPBOOKs, so positions in that table and external
// prefixes such as [1] obtained earlier no longer match. EXTERNSHEET indices stay as they were,
// because only the supBook field inside the entries changes.
uint16_t BookLinks::InternalSupBook() {
  for (size_t i = 0; i < supBooks_.size(); ++i) {
    if (supBooks_[i].internal) return uint16_t(i);
  }
  SupBook sb;
  sb.internal = true;
  sb.record.type = 0x01AE;
  sb.record.data = {0, 0, 0x01, 0x04};
  // This workbook's own SUPBOOK stands first: shift the indices of the others.
  for (ExternSheetEntry& e : externSheets_) ++e.supBook;
  supBooks_.insert(supBooks_.begin(), std::move(sb));
  return 0;
}

uint16_t BookLinks::SheetEntry(uint16_t first, uint16_t last) {
  // Must come before the search, as it may shift the supBook fields compared below.
  uint16_t sb = InternalSupBook();
  for (size_t i = 0; i < externSheets_.size(); ++i) {
    const ExternSheetEntry& e = externSheets_[i];
    if (e.supBook == sb && e.first == first && e.last == last) return uint16_t(i);
  }
  externSheets_.push_back({sb, first, last});
  return uint16_t(externSheets_.size() - 1);
}

std::optional<uint16_t> BookLinks::FindSheetPrefix(std::string_view prefix) {
  // External references: as this table writes them.
  if (prefix.find('[') != std::string_view::npos) {
    for (size_t i = 0; i < externSheets_.size(); ++i) {
      // External entries are matched by their exact text, quotes included, and are never added:
      // nothing here could supply the other book's data.
      if (SheetPrefix(uint16_t(i)) == prefix) return uint16_t(i);
    }
    return std::nullopt;
  }
  std::string first, last;
  if (!prefix.empty() && prefix.front() == '\'') {
    // Quotes at the start enclose the whole span: 'My Sheet:Data' is unquoted first and then split
    // at the colon, which a sheet name cannot contain.
    std::string whole = UnquoteSheet(prefix);
    size_t colon = whole.find(':');
    first = whole.substr(0, colon);
    last = colon == std::string::npos ? first : whole.substr(colon + 1);
  } else {
    size_t colon = prefix.find(':');
    first = UnquoteSheet(prefix.substr(0, colon));
    last = colon == std::string_view::npos ? first : UnquoteSheet(prefix.substr(colon + 1));
  }
  auto indexOf = [&](const std::string& name) -> int {
    for (size_t i = 0; i < sheets_.size(); ++i) {
      if (SameLetters(sheets_[i], name)) return int(i);
    }
    return -1;
  };
  int a = indexOf(first), b = indexOf(last);
  // Returns before SheetEntry runs, so an unknown sheet leaves the tables unchanged.
  if (a < 0 || b < 0) return std::nullopt;
  return SheetEntry(uint16_t(a), uint16_t(b));
}

std::string BookLinks::NameAt(uint16_t index) const {
  // Name indices count from 1, so 0 refers to no name and index 1 is names_[0]. FindName adds the
  // 1 back.
  if (index == 0 || index > names_.size()) return "";
  return names_[index - 1];
}

std::optional<uint16_t> BookLinks::FindName(std::string_view name) {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (SameLetters(names_[i], name)) return uint16_t(i + 1);
  }
  return std::nullopt;
}

std::string BookLinks::ExternName(uint16_t externSheet, uint16_t index) const {
  if (externSheet >= externSheets_.size()) return "";
  const ExternSheetEntry& e = externSheets_[externSheet];
  if (e.supBook >= supBooks_.size()) return "";
  const SupBook& sb = supBooks_[e.supBook];
  if (index == 0 || index > sb.externNames.size()) return "";
  return sb.externNames[index - 1];
}

std::optional<std::pair<uint16_t, uint16_t>> BookLinks::FindExternName(std::string_view name) {
  for (size_t s = 0; s < supBooks_.size(); ++s) {
    const SupBook& sb = supBooks_[s];
    for (size_t n = 0; n < sb.externNames.size(); ++n) {
      if (!SameLetters(sb.externNames[n], name)) continue;
      for (size_t i = 0; i < externSheets_.size(); ++i) {
        // Any entry of this SUPBOOK will do, since ExternName uses nothing of it but supBook.
        if (externSheets_[i].supBook == s) return std::pair{uint16_t(i), uint16_t(n + 1)};
      }
      // A formula refers to the function through an EXTERNSHEET index, so a SUPBOOK without an
      // entry gets one here.
      externSheets_.push_back({uint16_t(s), 0xFFFE, 0xFFFE});
      return std::pair{uint16_t(externSheets_.size() - 1), uint16_t(n + 1)};
    }
  }
  return std::nullopt;
}

}  // namespace tally::sheet::xls
