// Worksheet cells read by a streaming parser (expat), piece by piece as the part inflates.

#include "spreadsheet/xlsx/sheet_data_stream.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <vector>

#include "automation/error.h"
#include "spreadsheet/formula/shift.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/xlsx/expat_part.h"
#include "spreadsheet/xlsx/xml_nodes.h"
#include "spreadsheet/xlsx/xml_out.h"

namespace tally::sheet::xlsx {
namespace {

const char* Attribute(const XML_Char** atts, const char* name) {
  for (; atts[0]; atts += 2)
    if (std::strcmp(atts[0], name) == 0) return atts[1];
  return nullptr;
}

bool Flag(const char* value) {
  if (!value) return false;
  std::string_view v = value;
  return v == "1" || v == "true";
}

// Integer attributes as the document reader takes them: leading spaces, a sign, decimal or
// 0x digits up to the first other character, clamped to [lo, hi]; 0 without digits.
int64_t IntegerValue(const char* v, int64_t lo, int64_t hi) {
  while (*v == ' ' || *v == '\t' || *v == '\n' || *v == '\r') ++v;
  const bool negative = *v == '-';
  if (*v == '-' || *v == '+') ++v;
  uint64_t r = 0;
  bool overflow = false;
  if (v[0] == '0' && (v[1] | ' ') == 'x') {
    for (v += 2;; ++v) {
      const char c = static_cast<char>(*v | ' ');
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) break;
      overflow = overflow || r > (std::numeric_limits<uint64_t>::max() >> 4);
      r = r * 16 + static_cast<uint64_t>(d);
    }
  } else {
    for (; *v >= '0' && *v <= '9'; ++v) {
      const auto d = static_cast<uint64_t>(*v - '0');
      overflow = overflow || r > (std::numeric_limits<uint64_t>::max() - d) / 10;
      r = r * 10 + d;
    }
  }
  if (negative) {
    const uint64_t most = static_cast<uint64_t>(-(lo + 1)) + 1;
    return overflow || r > most ? lo : -static_cast<int64_t>(r - 1) - 1;
  }
  return overflow || r > static_cast<uint64_t>(hi) ? hi : static_cast<int64_t>(r);
}

int64_t IntegerAttribute(const char* value, int64_t fallback, int64_t lo, int64_t hi) {
  return value ? IntegerValue(value, lo, hi) : fallback;
}

uint32_t UnsignedAttribute(const char* value) {
  return static_cast<uint32_t>(IntegerAttribute(value, 0, 0, UINT32_MAX));
}

double DoubleAttribute(const char* value, double fallback) {
  return value ? std::strtod(value, nullptr) : fallback;
}

double ParseDouble(std::string_view s, bool* ok) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
    s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  *ok = r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
  return v;
}

// ISO date-time text of t="d" cells to a day count.
bool IsoToSerial(std::string_view s, double* out) {
  int y, m, d, hh = 0, mm = 0;
  double ss = 0;
  if (s.size() < 10 || std::sscanf(std::string(s).c_str(), "%d-%d-%d", &y, &m, &d) != 3)
    return false;
  if (s.size() > 11) std::sscanf(std::string(s.substr(11)).c_str(), "%d:%d:%lf", &hh, &mm, &ss);
  // Days from civil (proleptic Gregorian), then offset to 1899-12-30.
  y -= m <= 2;
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long days = era * 146097L + doe - 719468L;  // since 1970-01-01
  *out = static_cast<double>(days + 25569) + (hh * 3600 + mm * 60 + ss) / 86400.0;
  return true;
}

struct SharedFormula {
  std::string text;
  int32_t row, column;
};

}  // namespace

bool ParseCellRef(std::string_view s, int32_t* row, int32_t* column) {
  size_t i = 0;
  int32_t c = 0;
  while (i < s.size() && i < 3 && s[i] >= 'A' && s[i] <= 'Z') c = c * 26 + (s[i++] - 'A' + 1);
  if (i == 0) return false;
  int64_t r = 0;
  size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 8) r = r * 10 + (s[i++] - '0');
  if (i == start || i != s.size() || r < 1 || r > formula::kMaxRowsXlsx ||
      c > formula::kMaxColumnsXlsx)
    return false;
  *row = static_cast<int32_t>(r);
  *column = c;
  return true;
}

// Element depths: 1 worksheet, 2 sheetData, 3 row, 4 c, 5 v / f / is, 6 t / r of is, 7 t of r.
struct SheetDataStream::State {
  std::unique_ptr<ExpatPart> expat;
  XML_Parser parser = nullptr;
  std::string label;
  const SharedStringTable* strings = nullptr;
  SheetData* sheet = nullptr;
  int depth = 0;
  bool worksheet = false;

  // The part's bytes outside <sheetData>, and those inside not yet known to be cells: the
  // end tag of <sheetData> may be reported a piece after its bytes arrived.
  std::string outside;
  std::string tail;
  uint64_t fed = 0;        // bytes fed so far
  uint64_t tailStart = 0;  // where tail begins in the part
  uint64_t settled = 0;    // bytes before this are cells, not needed again
  bool inData = false;
  uint64_t dataTagEnd = 0;  // end of the <sheetData> start tag

  std::unordered_map<std::string, SharedFormula> shared;
  int32_t rowNumber = 0;
  RowData* row = nullptr;
  std::vector<Cell> cells;  // of the row being read
  int32_t column = 0;

  // The cell being read.
  bool inCell = false;
  int32_t cellColumn = 0;
  uint32_t cellStyle = 0;
  std::string cellType;
  bool hasV = false, hasF = false, hasIs = false;
  std::string v, f, is;
  std::string formulaType, formulaSi, formulaRef;
  bool inIs = false, inRun = false, runHadText = false;
  std::string* collect = nullptr;  // where character data goes, at collectDepth only
  int collectDepth = 0;

  std::string CellLabel(int32_t r, int32_t c) const {
    return label + ": cell " + formula::ColumnLetters(c) + std::to_string(r);
  }

  uint64_t EventStart() const { return static_cast<uint64_t>(XML_GetCurrentByteIndex(parser)); }
  uint64_t EventEnd() const {
    return EventStart() + static_cast<uint64_t>(XML_GetCurrentByteCount(parser));
  }

  // An empty <sheetData/> where the cells stood, in the part's own encoding (the document
  // reader tells UTF-16 by the first bytes, as expat does). Its prefix does not matter there.
  void AppendPlaceholder() {
    static constexpr std::string_view kTag = "<sheetData/>";
    const auto byte = [&](size_t i) { return i < outside.size() ? outside[i] : '\x01'; };
    const bool bigEndian = (byte(0) == '\xFE' && byte(1) == '\xFF') ||
                           (byte(0) == 0 && byte(1) == '<' && byte(2) == 0);
    const bool littleEndian = (byte(0) == '\xFF' && byte(1) == '\xFE') ||
                              (byte(0) == '<' && byte(1) == 0 && byte(3) == 0);
    for (char c : kTag) {
      if (bigEndian) outside += '\0';
      outside += c;
      if (littleEndian) outside += '\0';
    }
  }

  void StartData() {
    // Bytes [start, fed) are the last ones kept as outside: they move to tail.
    const uint64_t start = EventStart();
    const size_t moved = static_cast<size_t>(fed - start);
    tail.assign(outside, outside.size() - moved, moved);
    outside.resize(outside.size() - moved);
    AppendPlaceholder();
    tailStart = settled = start;
    dataTagEnd = EventEnd();
    inData = true;
    rowNumber = 0;
    shared.clear();
  }

  void EndData() {
    const uint64_t end = std::max(dataTagEnd, EventEnd());
    outside.append(tail, static_cast<size_t>(end - tailStart));
    tail.clear();
    inData = false;
  }

  void StartRow(const XML_Char** atts) {
    const int64_t n = IntegerAttribute(Attribute(atts, "r"), rowNumber + 1, INT64_MIN, INT64_MAX);
    if (n <= rowNumber || n > formula::kMaxRowsXlsx)
      Fail(label, "row " + std::to_string(n) + " is out of order or past the last row");
    rowNumber = static_cast<int32_t>(n);
    row = &sheet->rows.emplace_back();
    row->index = rowNumber;
    if (const char* ht = Attribute(atts, "ht")) row->height = DoubleAttribute(ht, 0);
    row->customHeight = Flag(Attribute(atts, "customHeight"));
    row->hidden = Flag(Attribute(atts, "hidden"));
    row->hasStyle = Flag(Attribute(atts, "customFormat"));
    row->style = UnsignedAttribute(Attribute(atts, "s"));
    row->outlineLevel =
        static_cast<uint8_t>(IntegerAttribute(Attribute(atts, "outlineLevel"), 0, 0, 7));
    row->collapsed = Flag(Attribute(atts, "collapsed"));
    column = 0;
  }

  void EndRow() {
    // Cells are gathered in one reused vector and given to the row at their exact count:
    // a row's own vector grown cell by cell would hold up to twice the room.
    row->cells.assign(std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
    cells.clear();
    if (row->blanks.capacity() > row->blanks.size()) row->blanks.shrink_to_fit();
    if (!row->HasCells() && !row->customHeight && !row->hidden && !row->hasStyle &&
        row->outlineLevel == 0 && row->height == 0)
      sheet->rows.pop_back();
    row = nullptr;
    settled = EventStart();
  }

  void StartCell(const XML_Char** atts) {
    // One pass over the attributes: this runs for every cell.
    const char *ref = nullptr, *style = nullptr, *type = nullptr;
    for (; atts[0]; atts += 2) {
      const char* n = atts[0];
      if (n[0] == 0 || n[1] != 0) continue;
      if (n[0] == 'r') ref = atts[1];
      if (n[0] == 's') style = atts[1];
      if (n[0] == 't') type = atts[1];
    }
    int32_t cr = rowNumber, cc = column + 1;
    if (ref && (!ParseCellRef(ref, &cr, &cc) || cr != rowNumber))
      Fail(label, "row " + std::to_string(rowNumber) + ": bad cell reference \"" + ref + "\"");
    if (cc <= column)
      Fail(label,
           "row " + std::to_string(rowNumber) + ": cells out of order at " + (ref ? ref : ""));
    // A cell without a reference is the next column's, which may lie past the last one.
    if (cc > formula::kMaxColumnsXlsx)
      Fail(label, "row " + std::to_string(rowNumber) + ": a cell past the last column " +
                      formula::ColumnLetters(formula::kMaxColumnsXlsx));
    column = cc;
    inCell = true;
    cellColumn = cc;
    cellStyle = UnsignedAttribute(style);
    cellType = type ? type : "";
    hasV = hasF = hasIs = false;
  }

  void StartCellChild(std::string_view local, const XML_Char** atts) {
    if (local == "v") {
      hasV = true;
      v.clear();
      Collect(&v);
    } else if (local == "f") {
      hasF = true;
      f.clear();
      const char* t = Attribute(atts, "t");
      const char* si = Attribute(atts, "si");
      const char* ref = Attribute(atts, "ref");
      formulaType = t ? t : "";
      formulaSi = si ? si : "";
      formulaRef = ref ? ref : "";
      Collect(&f);
    } else if (local == "is") {
      hasIs = true;
      is.clear();
      inIs = true;
    }
  }

  // Plain text of an inline string: its <t> and the first <t> of each run.
  void StartInlinePart(std::string_view local) {
    if (depth == 6 && local == "t") {
      Collect(&is);
    } else if (depth == 6 && local == "r") {
      inRun = true;
      runHadText = false;
    } else if (depth == 7 && inRun && local == "t" && !runHadText) {
      runHadText = true;
      Collect(&is);
    }
  }

  void Collect(std::string* target) {
    collect = target;
    collectDepth = depth;
  }

  void EndCell() {
    Cell& cell = cells.emplace_back();
    cell.column = StoredColumn(cellColumn);
    cell.style = cellStyle;
    const std::string_view type = cellType;
    const std::string_view vt = hasV ? std::string_view(v) : std::string_view();
    CellKind kind = CellKind::Empty;
    uint32_t rich = 0;
    if (type == "s") {
      if (hasV) {
        bool ok;
        double idx = ParseDouble(vt, &ok);
        if (!ok || idx < 0 || idx >= static_cast<double>(strings->Size()))
          Fail(CellLabel(row->index, cellColumn),
               "shared string " + std::string(vt) + " does not exist");
        cell.text = strings->Text(static_cast<size_t>(idx));
        rich = strings->Rich(static_cast<size_t>(idx));
        kind = CellKind::Text;
      }
    } else if (type == "inlineStr" || type == "str") {
      const bool inlineText = type == "inlineStr" && hasIs;
      if (inlineText || hasV) {
        const std::string text = UnescapeControl(inlineText ? std::string_view(is) : vt);
        cell.text = std::string_view(text);
        kind = CellKind::Text;
      }
    } else if (type == "b") {
      if (hasV) {
        cell.number = (vt == "1" || vt == "true") ? 1 : 0;
        kind = CellKind::Bool;
      }
    } else if (type == "e") {
      if (hasV) {
        cell.text = vt;
        kind = CellKind::Error;
      }
    } else if (type == "d") {
      if (hasV) {
        if (IsoToSerial(vt, &cell.number)) {
          kind = CellKind::Number;
        } else {
          cell.text = vt;
          kind = CellKind::Text;
        }
      }
    } else if (hasV && !vt.empty()) {
      bool ok;
      cell.number = ParseDouble(vt, &ok);
      if (!ok)
        Fail(CellLabel(row->index, cellColumn), "\"" + std::string(vt) + "\" is not a number");
      kind = CellKind::Number;
    }
    if (hasF) kind = CellFormula(cell, kind);
    cell.kind = kind;
    // Only a value that stays text keeps its runs: a formula's text result has none.
    if (kind == CellKind::Text) SetRich(cell, rich);
    // Blanks, styled or not, join the row's runs: a few bytes for a whole formatted range.
    if (kind == CellKind::Empty) {
      cells.pop_back();
      AppendBlanks(*row, cellColumn, cellColumn, cellStyle);
    }
    inCell = false;
    settled = EventStart();
  }

  CellKind CellFormula(Cell& cell, CellKind kind) {
    const std::string_view ft = formulaType;
    std::string text = f;
    if (ft == "shared" && !formulaSi.empty()) {
      if (!text.empty()) {
        shared[formulaSi] = SharedFormula{text, row->index, cellColumn};
      } else if (auto it = shared.find(formulaSi); it != shared.end()) {
        try {
          text = formula::OffsetFormula(it->second.text, row->index - it->second.row,
                                        cellColumn - it->second.column);
        } catch (const Error&) {
          text.clear();
        }
      }
    }
    if (text.empty() || ft == "dataTable") return kind;
    cell.formula = MakeFormula(std::move(text), ft == "array" ? formulaRef : std::string());
    cell.result = kind;
    return CellKind::Formula;
  }

  void Start(const XML_Char* name, const XML_Char** atts) {
    ++depth;
    const std::string_view local = LocalName(name);
    if (depth == 1) {
      worksheet = local == "worksheet";
    } else if (depth == 2) {
      if (worksheet && local == "sheetData") StartData();
    } else if (!inData) {
    } else if (depth == 3) {
      if (local == "row") StartRow(atts);
    } else if (depth == 4) {
      if (row && local == "c") StartCell(atts);
    } else if (inCell && depth == 5) {
      StartCellChild(local, atts);
    } else if (inIs) {
      StartInlinePart(local);
    }
  }

  void End() {
    if (collect && depth == collectDepth) collect = nullptr;
    if (inData) {
      if (depth == 2) {
        EndData();
      } else if (depth == 3 && row) {
        EndRow();
      } else if (depth == 4 && inCell) {
        EndCell();
      } else if (depth == 5 && inIs) {
        inIs = false;
      } else if (depth == 6 && inRun) {
        inRun = false;
      }
    }
    --depth;
  }

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
    Guarded(data, [&] { ExpatPart::State<State>(data).Start(name, atts); });
  }
  static void XMLCALL OnEnd(void* data, const XML_Char*) {
    Guarded(data, [&] { ExpatPart::State<State>(data).End(); });
  }
  static void XMLCALL OnCharacters(void* data, const XML_Char* chars, int length) {
    auto& s = ExpatPart::State<State>(data);
    if (s.collect && s.depth == s.collectDepth)
      Guarded(data, [&] { s.collect->append(chars, static_cast<size_t>(length)); });
  }
};

SheetDataStream::SheetDataStream(const std::string& label, const SharedStringTable& strings,
                                 SheetData& sheet)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.expat = std::make_unique<ExpatPart>(label, &s);
  s.parser = s.expat->Get();
  s.label = label;
  s.strings = &strings;
  s.sheet = &sheet;
  XML_SetElementHandler(s.parser, State::OnStart, State::OnEnd);
  XML_SetCharacterDataHandler(s.parser, State::OnCharacters);
}

SheetDataStream::~SheetDataStream() = default;

void SheetDataStream::Feed(std::string_view bytes) {
  State& s = *state_;
  // Kept before parsing: the events of these bytes say which of them are cells.
  (s.inData ? s.tail : s.outside).append(bytes);
  s.fed += bytes.size();
  s.expat->Parse(bytes, false);
  if (s.inData) {
    s.tail.erase(0, static_cast<size_t>(s.settled - s.tailStart));
    s.tailStart = s.settled;
  }
}

std::string SheetDataStream::Finish() {
  state_->expat->Parse({}, true);
  return std::move(state_->outside);
}

}  // namespace tally::sheet::xlsx
