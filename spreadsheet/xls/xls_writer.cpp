// Writing a BIFF8 workbook: a first pass checks the format's limits and compiles every
// formula, then the globals (kept records with the sheet list, link tables and strings
// rebuilt) and the sheets go into one Workbook stream inside a new compound file.

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "automation/atomic_file.h"
#include "automation/error.h"
#include "spreadsheet/content_error.h"
#include "spreadsheet/format_limits.h"
#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/biff_records.h"
#include "spreadsheet/xls/book_links.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/compound_file.h"
#include "spreadsheet/xls/drawing_ids.h"
#include "spreadsheet/xls/formula_decoder.h"
#include "spreadsheet/xls/formula_encoder.h"
#include "spreadsheet/xls/shared_strings.h"
#include "spreadsheet/xls/sheet_drawing.h"
#include "spreadsheet/xls/sheet_reader.h"
#include "spreadsheet/xls/sheet_writer.h"
#include "spreadsheet/xls/utf16.h"
#include "spreadsheet/xls/xls_codec.h"
#include "spreadsheet/xls/xls_error.h"
#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet {

namespace {

using namespace xls;

const char* const kBuiltinNames[] = {
    "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",        "Database",
    "Criteria",         "Print_Area",      "Print_Titles", "Recorder",       "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase"};

struct NameOut {
  std::string name;  // as formulas see it
  int builtin = -1;
  int32_t localSheet = -1;
  bool hidden = false;
  std::string formula;
  const KeptRecord* raw = nullptr;  // written as read
  std::optional<uint16_t> flags;    // as read, for a name the model kept
  CompiledFormula compiled;
};

[[noreturn]] void Limit(const std::string& what) {
  Fail(XlsStatus::FormatLimit, 0, what);
}

// What one sheet or cell holds (row and column from 1, 0 when not one cell's).
[[noreturn]] void Refuse(const SheetData& s, int32_t row, int32_t column, const std::string& why) {
  throw ContentError({}, s.name, row, column, why);
}

size_t Utf16Length(std::string_view s) {
  return ToUtf16(s).size();
}

class BookWriter {
 public:
  BookWriter(const BookData& book, const std::vector<const SheetData*>& sheets)
      : book_(book), sheets_(sheets) {
    extras_ = dynamic_cast<const XlsBookExtras*>(book.extras.get());
    if (!extras_) {
      Fail(XlsStatus::FormatLimit, 0,
           "this workbook was not read from an .xls file; its styles have no .xls form, save "
           "it as .xlsx");
    }
  }

  std::vector<uint8_t> Run() {
    if (sheets_.empty()) Limit("a workbook needs at least one sheet");
    if (sheets_.size() > 0xFFFF) Limit("too many sheets");
    Links();
    Prepare();
    Drawings();
    std::vector<uint8_t> stream;
    stream.reserve(1 << 16);
    Globals(stream);
    for (size_t i = 0; i < sheets_.size(); ++i) {
      Store32(&stream[boundSheetAt_[i]], uint32_t(stream.size()));
      const auto* ex = dynamic_cast<const XlsSheetExtras*>(sheets_[i]->extras.get());
      if (ex && ex->sheetType != 0 && !ex->rawSubstream.empty()) {
        stream.insert(stream.end(), ex->rawSubstream.begin(), ex->rawSubstream.end());
        continue;
      }
      SheetWriteInput in{
          sheets_[i],
          ex,
          &prepared_[i],
          int32_t(i) == Active(),
          bodies_[i] ? &*bodies_[i] : nullptr,
          DefaultXf(),
          !ex || ex->originalIndex < 0 || NewIndexOf(uint16_t(ex->originalIndex)) == i,
          book_.valuesChanged};
      WriteWorksheet(stream, in);
    }
    // Streams under 4096 bytes would go to the mini stream; Excel pads instead.
    if (stream.size() < 4096) stream.resize(4096, 0);
    std::vector<CompoundItem> streams{CompoundItem::Stream("Workbook", std::move(stream))};
    for (const CompoundItem& s : extras_->streams) streams.push_back(s);
    return BuildCompoundFile(streams);
  }

 private:
  int32_t Active() const {
    return std::clamp<int32_t>(book_.activeSheet, 0, int32_t(sheets_.size()) - 1);
  }

  static const XlsSheetExtras* SheetExtras(const SheetData* s) {
    return dynamic_cast<const XlsSheetExtras*>(s->extras.get());
  }

  // The kept tables count sheets as they stood when read: find where each went.
  uint16_t NewIndexOf(uint16_t original) const {
    if (original >= extras_->originalSheets.size()) return original;
    int found = -1;
    for (size_t i = 0; i < sheets_.size(); ++i) {
      const XlsSheetExtras* ex = SheetExtras(sheets_[i]);
      if (!ex || ex->originalIndex != original) continue;
      if (sheets_[i]->name == extras_->originalSheets[original]) return uint16_t(i);
      if (found < 0) found = int(i);
    }
    return found < 0 ? 0xFFFF : uint16_t(found);
  }

  void Links() {
    std::vector<SupBook> supBooks = extras_->supBooks;
    for (SupBook& sb : supBooks) {
      if (sb.internal) Store16(sb.record.data.data(), uint16_t(sheets_.size()));
    }
    std::vector<ExternSheetEntry> entries = extras_->externSheets;
    for (ExternSheetEntry& e : entries) {
      if (e.supBook < supBooks.size() && supBooks[e.supBook].internal && e.first < 0xFFFE) {
        e.first = NewIndexOf(e.first);
        e.last = e.last < 0xFFFE ? NewIndexOf(e.last) : e.last;
        if (e.first == 0xFFFF || e.last == 0xFFFF) e.first = e.last = 0xFFFF;
      }
    }
    std::vector<std::string> sheetNames;
    for (const SheetData* s : sheets_) sheetNames.push_back(s->name);

    // Names: the model's, then print areas and titles, then those kept as read.
    for (const DefinedName& d : book_.names) {
      NameOut n;
      n.name = d.name;
      n.localSheet = d.localSheet;
      n.hidden = d.hidden;
      n.formula = d.formula;
      // Flags as read (function names of newer versions, macros, ...).
      for (const auto& kept : extras_->names) {
        if (!kept.raw && kept.name == d.name && kept.localSheet == d.localSheet &&
            kept.record.data.size() >= 2) {
          n.flags = Load16(kept.record.data.data());
        }
      }
      if (d.name.rfind("_xlnm.", 0) == 0) {
        for (size_t k = 0; k < std::size(kBuiltinNames); ++k) {
          if (d.name.substr(6) == kBuiltinNames[k]) n.builtin = int(k);
        }
        if (n.builtin < 0) continue;  // a built-in name this format does not have
      }
      names_.push_back(std::move(n));
    }
    for (size_t i = 0; i < sheets_.size(); ++i) {
      const SheetData& s = *sheets_[i];
      std::string prefix = QuoteName(s.name) + "!";
      if (!s.pageSetup.PrintArea().empty()) {
        NameOut n;
        n.name = "_xlnm.Print_Area";
        n.builtin = 6;
        n.localSheet = int32_t(i);
        n.formula = Prefixed(prefix, s.pageSetup.PrintArea());
        names_.push_back(std::move(n));
      }
      if (!s.pageSetup.PrintTitleRows().empty() || !s.printTitleColumns.empty()) {
        NameOut n;
        n.name = "_xlnm.Print_Titles";
        n.builtin = 7;
        n.localSheet = int32_t(i);
        std::string f;
        if (!s.printTitleColumns.empty()) f = Prefixed(prefix, s.printTitleColumns);
        if (!s.pageSetup.PrintTitleRows().empty()) {
          if (!f.empty()) f += ",";
          f += Prefixed(prefix, s.pageSetup.PrintTitleRows());
        }
        n.formula = f;
        names_.push_back(std::move(n));
      }
    }
    for (const auto& kept : extras_->names) {
      if (!kept.raw) continue;
      NameOut n;
      n.name = kept.name;
      n.raw = &kept.record;
      names_.push_back(std::move(n));
    }
    std::vector<std::string> nameTexts;
    for (const NameOut& n : names_) nameTexts.push_back(n.name);
    links_ = std::make_unique<BookLinks>(sheetNames, supBooks, entries, nameTexts);
    for (NameOut& n : names_) {
      if (n.raw) continue;
      try {
        n.compiled = CompileFormula(n.formula, *links_, FormulaUse::Name);
      } catch (const XlsError& e) {
        throw ContentError({}, {}, 0, 0,
                           "name " + n.name + " (" + n.formula + "): " + e.Description());
      }
    }
  }

  static std::string QuoteName(const std::string& name) { return xls::QuoteSheetName(name); }

  static std::string Prefixed(const std::string& prefix, const std::string& areas) {
    std::string out;
    size_t start = 0;
    while (start <= areas.size()) {
      size_t comma = areas.find(',', start);
      if (!out.empty()) out += ",";
      out += prefix +
             areas.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return out;
  }

  uint16_t DefaultXf() const { return extras_->DefaultCellXf(); }

  // Each sheet's drawing, objects put together, numbered afresh in sheet order: copied
  // sheets and pasted blocks would otherwise share ids. When any sheet's drawing is not
  // understood, every drawing is written as read.
  void Drawings() {
    const KeptRecord* group = nullptr;
    for (const KeptRecord& k : extras_->globals) {
      if (k.type == rec::kMsoDrawingGroup) group = &k;
    }
    drawingIds_ = std::make_unique<DrawingIds>(group);
    bodies_.assign(sheets_.size(), std::nullopt);
    // Chart sheets keep their drawings as read, ids and all: they are not numbered anew.
    bool numbered = drawingIds_->Valid();
    for (const SheetData* s : sheets_) {
      const XlsSheetExtras* ex = SheetExtras(s);
      if (ex && !ex->rawSubstream.empty()) numbered = false;
    }
    std::map<uint32_t, int64_t> uses;
    for (const auto& [picture, count] : extras_->pictureUses) uses[picture] -= count;
    for (size_t i = 0; i < sheets_.size(); ++i) {
      const XlsSheetExtras* ex = SheetExtras(sheets_[i]);
      if (!ex || !ex->rawSubstream.empty()) continue;
      bodies_[i] = BodyWithDrawing(*ex);
      for (uint32_t picture : PicturesOf(*bodies_[i])) ++uses[picture];
      if (numbered && !drawingIds_->Number(*bodies_[i])) numbered = false;
    }
    if (!numbered) {
      for (size_t i = 0; i < sheets_.size(); ++i) {
        const XlsSheetExtras* ex = SheetExtras(sheets_[i]);
        if (bodies_[i]) bodies_[i] = BodyWithDrawing(*ex);
      }
      drawingIds_.reset();
      return;
    }
    group_ = drawingIds_->Group(uses);
  }

  const TokenBytes* Compile(PreparedSheet& p, const SheetData& s, int32_t row, const Cell& c) {
    const std::string& text = c.formula->text;
    auto it = extras_->formulaTokens.find(text);
    if (it != extras_->formulaTokens.end()) {
      const TokenBytes& t = it->second;
      if (t.pinned && (t.row != row - 1 || t.column != c.column - 1)) {
        Refuse(s, row, c.column,
               "a formula whose tokens were not understood (read at " + CellName(t.row, t.column) +
                   ") cannot be moved");
      }
      return &t;
    }
    try {
      CompiledFormula f = CompileFormula(text, *links_, FormulaUse::Cell);
      p.compiled.push_back(TokenBytes{std::move(f.tokens), std::move(f.extra)});
      return nullptr;  // resolved after all compiles, the vector may still grow
    } catch (const XlsError& e) {
      Refuse(s, row, c.column, "formula =" + text + ": " + e.Description());
    }
  }

  void Prepare() {
    prepared_.resize(sheets_.size());
    for (size_t i = 0; i < sheets_.size(); ++i) {
      const SheetData& s = *sheets_[i];
      PreparedSheet& p = prepared_[i];
      const XlsSheetExtras* ex = SheetExtras(&s);
      if (ex && ex->sheetType != 0 && !ex->rawSubstream.empty()) continue;
      std::vector<std::pair<size_t, size_t>> fresh;  // formula slot, compiled index
      const size_t kMaxText = *MaxCellTextOf(FileFormat::Xls);
      for (const RowData& r : s.rows) {
        if (r.index < 1 || r.index > 65536) {
          Refuse(
              s, r.index, 0,
              "row " + std::to_string(r.index) + " is beyond the 65,536 rows of the .xls format");
        }
        if (!r.blanks.empty() && r.blanks.back().last > 256) {
          Limit("sheet " + s.name + ": cell " + CellName(r.index - 1, r.blanks.back().last - 1) +
                " is beyond the 256 columns of the .xls format");
        }
        for (const Cell& c : r.cells) {
          if (c.column < 1 || c.column > 256) {
            Refuse(s, 0, 0,
                   "cell " + CellName(r.index - 1, std::max(c.column - 1, 0)) +
                       " is beyond the 256 columns of the .xls format");
          }
          if (c.kind == CellKind::Text ||
              (c.kind == CellKind::Formula && c.result == CellKind::Text)) {
            // UTF-16 never takes more units than UTF-8 takes bytes: most texts need no count.
            if (c.text.size() > kMaxText && Utf16Length(c.text) > kMaxText) {
              Refuse(s, r.index, c.column,
                     "text longer than the 32,767 characters of the .xls format");
            }
          }
          if (c.kind == CellKind::Text) {
            auto [it, added] = stringIndex_.try_emplace(c.text.str(), uint32_t(strings_.size()));
            if (added) strings_.push_back(it->first);
            p.stringIndex.push_back(it->second);
            ++references_;
          } else if (c.kind == CellKind::Formula) {
            if (!c.formula) {
              Refuse(s, r.index, c.column, "formula cell without a formula");
            }
            size_t before = p.compiled.size();
            const TokenBytes* t = Compile(p, s, r.index, c);
            if (!t) fresh.emplace_back(p.formulas.size(), before);
            p.formulas.push_back(t);
            if (!c.formula->arrayRef.empty()) {
              std::string ref = c.formula->arrayRef;
              size_t colon = ref.find(':');
              int32_t r1, c1, r2, c2;
              if (ParseCellName(ref.substr(0, colon), r1, c1)) {
                r2 = r1;
                c2 = c1;
                if (colon != std::string::npos) ParseCellName(ref.substr(colon + 1), r2, c2);
                // The array is anchored at this cell, wherever it moved.
                int32_t dr = (r.index - 1) - r1, dc = (c.column - 1) - c1;
                p.arrays.push_back({Area{r1 + dr + 1, c1 + dc + 1, r2 + dr + 1, c2 + dc + 1}});
              }
            }
          }
        }
      }
      for (auto [slot, index] : fresh) p.formulas[slot] = &p.compiled[index];
      for (auto [text, what] :
           {std::pair{&s.pageSetup.header, "header"}, std::pair{&s.pageSetup.footer, "footer"}}) {
        if (Utf16Length(*text) > 255) {
          Refuse(
              s, 0, 0,
              std::string("page ") + what + " longer than the 255 characters of the .xls format");
        }
      }
      // Excel 97-2003 keeps at most 1,026 page breaks of each direction per sheet.
      for (auto [breaks, what] :
           {std::pair{&s.rowBreaks, "horizontal"}, std::pair{&s.columnBreaks, "vertical"}}) {
        if (breaks->size() > *MaxPageBreaksOf(FileFormat::Xls)) {
          Refuse(s, 0, 0,
                 std::to_string(breaks->size()) + " " + what +
                     " page breaks; the .xls format holds at most 1,026");
        }
      }
      for (const Area& m : s.merged) {
        if (m.lastRow > 65536 || m.lastColumn > 256) {
          Refuse(s, 0, 0, "merged area beyond the .xls limits");
        }
      }
    }
  }

  void WriteNames(RecordWriter& w) {
    for (const NameOut& n : names_) {
      if (n.raw) {
        // A sheet-local name kept as read names its sheet by position: where it went.
        std::vector<uint8_t> data = n.raw->data;
        if (data.size() >= 10 && Load16(&data[8]) > 0) {
          // Formulas find names by their position in the table: one whose sheet is gone
          // keeps its place as read.
          uint16_t sheet = NewIndexOf(uint16_t(Load16(&data[8]) - 1));
          if (sheet != 0xFFFF) Store16(&data[8], uint16_t(sheet + 1));
        }
        w.WriteAsRead(n.raw->type, data, n.raw->breaks);
        continue;
      }
      std::vector<uint8_t> b;
      ByteSink s(b);
      std::u16string text =
          n.builtin >= 0 ? std::u16string(1, char16_t(n.builtin)) : ToUtf16(n.name);
      if (text.size() > 255)
        throw ContentError({}, {}, 0, 0, "name " + n.name + " longer than 255 characters");
      uint16_t flags = n.flags.value_or(0);
      flags = uint16_t((flags & ~0x21) | (n.hidden ? 0x01 : 0) | (n.builtin >= 0 ? 0x20 : 0));
      s.U16(flags);
      s.U8(0);
      s.U8(uint8_t(text.size()));
      s.U16(uint16_t(n.compiled.tokens.size()));
      s.U16(0);
      bool local = n.localSheet >= 0 && n.localSheet < int32_t(sheets_.size());
      s.U16(uint16_t(local ? n.localSheet + 1 : 0));
      s.U32(0);
      bool narrow = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
      s.U8(narrow ? 0 : 1);
      for (char16_t c : text) {
        if (narrow) {
          s.U8(uint8_t(c));
        } else {
          s.U16(c);
        }
      }
      s.Bytes(n.compiled.tokens.data(), n.compiled.tokens.size());
      s.Bytes(n.compiled.extra.data(), n.compiled.extra.size());
      w.Write(rec::kName, b);
    }
  }

  void WriteLinkBlock(RecordWriter& w) {
    const auto& supBooks = links_->SupBooks();
    const auto& entries = links_->ExternSheets();
    if (!supBooks.empty() || !entries.empty()) {
      for (const SupBook& sb : supBooks) {
        w.WriteAsRead(sb.record.type, sb.record.data, sb.record.breaks);
        for (const KeptRecord& f : sb.followers) w.WriteAsRead(f.type, f.data, f.breaks);
      }
      std::vector<uint8_t> b;
      ByteSink s(b);
      s.U16(uint16_t(entries.size()));
      for (const ExternSheetEntry& e : entries) {
        s.U16(e.supBook);
        s.U16(e.first);
        s.U16(e.last);
      }
      w.Write(rec::kExternSheet, b);
    }
    WriteNames(w);
  }

  void BoundSheets(RecordWriter& w) {
    for (const SheetData* s : sheets_) {
      std::vector<uint8_t> b;
      ByteSink bs(b);
      boundSheetAt_.push_back(w.Size() + 4);
      bs.U32(0);
      bs.U8(s->visibility == Visibility::Hidden       ? 1
            : s->visibility == Visibility::VeryHidden ? 2
                                                      : 0);
      const XlsSheetExtras* ex = SheetExtras(s);
      bs.U8(ex && !ex->rawSubstream.empty() ? ex->sheetType : 0);
      if (Utf16Length(s->name) > 31)
        Refuse(*s, 0, 0, "sheet name " + s->name + " longer than 31 characters");
      AppendUnicodeString(b, s->name, true);
      w.Write(rec::kBoundSheet, b);
    }
  }

  void Globals(std::vector<uint8_t>& stream) {
    RecordWriter w(stream);
    bool sheetsDone = false, linksDone = false, sstDone = false;
    auto links = [&] {
      if (!linksDone) WriteLinkBlock(w);
      linksDone = true;
    };
    for (const KeptRecord& k : extras_->globals) {
      switch (k.type) {
        case rec::kBoundSheet:
          if (!sheetsDone) BoundSheets(w);
          sheetsDone = true;
          continue;
        case rec::kSupBook:
        case rec::kExternName:
        case rec::kXct:
        case rec::kCrn:
        case rec::kExternSheet:
        case rec::kName:
          links();
          continue;
        case rec::kSst:
          links();
          WriteSharedStrings(w, strings_, references_);
          sstDone = true;
          continue;
        case rec::kExtSst:
          continue;
        case 0x01C1:  // RECALCID: without it a spreadsheet recalculates on open
          continue;
        case rec::kTabId: {
          std::vector<uint8_t> b;
          for (size_t i = 0; i < sheets_.size(); ++i) ByteSink(b).U16(uint16_t(i + 1));
          w.Write(rec::kTabId, b);
          continue;
        }
        case rec::kWindow1: {
          std::vector<uint8_t> b = k.data;
          if (b.size() >= 18) {
            Store16(&b[10], uint16_t(Active()));
            Store16(&b[12], uint16_t(std::clamp<int32_t>(book_.firstVisibleTab, 0,
                                                         int32_t(sheets_.size()) - 1)));
            Store16(&b[14], 1);
          }
          w.Write(rec::kWindow1, b);
          continue;
        }
        case rec::kDateMode: {
          std::vector<uint8_t> b;
          ByteSink(b).U16(book_.date1904 ? 1 : 0);
          w.Write(rec::kDateMode, b);
          continue;
        }
        case rec::kMsoDrawingGroup:
          if (!sheetsDone) BoundSheets(w);
          sheetsDone = true;
          links();
          if (drawingIds_) {
            w.Write(rec::kMsoDrawingGroup, group_);
            continue;
          }
          break;
        default:
          break;
      }
      if (!sheetsDone && (k.type == rec::kCountry || k.type == rec::kMsoDrawingGroup)) {
        BoundSheets(w);
        sheetsDone = true;
      }
      w.WriteAsRead(k.type, k.data, k.breaks);
    }
    if (!sheetsDone) BoundSheets(w);
    links();
    if (!sstDone) WriteSharedStrings(w, strings_, references_);
    w.Write(rec::kEof, {});
  }

  const BookData& book_;
  const std::vector<const SheetData*>& sheets_;
  const XlsBookExtras* extras_ = nullptr;
  std::unique_ptr<BookLinks> links_;
  std::vector<NameOut> names_;
  std::vector<PreparedSheet> prepared_;
  std::unordered_map<std::string, uint32_t> stringIndex_;
  std::vector<std::string> strings_;
  uint32_t references_ = 0;
  std::vector<size_t> boundSheetAt_;
  std::unique_ptr<DrawingIds> drawingIds_;
  std::vector<uint8_t> group_;
  std::vector<std::optional<std::vector<KeptRecord>>> bodies_;
};

}  // namespace

std::vector<uint8_t> WriteXlsBytes(const BookData& book,
                                   const std::vector<const SheetData*>& sheets,
                                   const std::string& name) {
  try {
    return BookWriter(book, sheets).Run();
  } catch (const XlsError& e) {
    throw XlsError(e.Status(), e.Offset(), name + ": " + e.Description());
  } catch (const ContentError& e) {
    throw e.InFile(name);
  }
}

void WriteXls(const BookData& book, const std::vector<const SheetData*>& sheets,
              const std::filesystem::path& path) {
  std::vector<uint8_t> bytes = WriteXlsBytes(book, sheets, path.string());
  try {
    WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const FileWriteError& e) {
    throw Error(errc::kApplicationDefined, e.Description());
  }
}

}  // namespace tally::sheet
