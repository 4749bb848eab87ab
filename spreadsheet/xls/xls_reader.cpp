// Reading a BIFF8 workbook: the compound file, the globals substream, then each sheet.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/biff_records.h"
#include "spreadsheet/xls/book_links.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/compound_file.h"
#include "spreadsheet/xls/formula_decoder.h"
#include "spreadsheet/xls/shared_strings.h"
#include "spreadsheet/xls/sheet_drawing.h"
#include "spreadsheet/xls/sheet_reader.h"
#include "spreadsheet/xls/xls_codec.h"
#include "spreadsheet/xls/xls_error.h"
#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet {

namespace {

using namespace xls;

constexpr const char* kOldFormat =
    "Excel 5.0/95 workbooks are not supported; save the template as Excel 97-2003 or .xlsx";

bool SameAscii(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

const char* const kBuiltinNames[] = {
    "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",        "Database",
    "Criteria",         "Print_Area",      "Print_Titles", "Recorder",       "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase"};

struct SheetEntry {
  uint32_t offset;
  uint8_t state, type;
  std::string name;
};

struct NameEntry {
  std::string name;
  int32_t localSheet = -1;
  bool hidden = false;
  bool builtin = false;
  uint8_t builtinCode = 0;
  std::vector<uint8_t> tokens, extra;
  KeptRecord record;
};

KeptRecord Keep(const Record& r) {
  return KeptRecord{r.type, std::vector<uint8_t>(r.data.begin(), r.data.end()), r.breaks};
}

[[noreturn]] void OldFormat(uint64_t offset, const char* which) {
  Fail(XlsStatus::OldFormat, offset,
       which ? std::string(which) +
                   " workbooks are not supported; save the template as "
                   "Excel 97-2003 or .xlsx"
             : std::string(kOldFormat));
}

// A bare BIFF2-4 stream (no compound file) starts with its BOF record.
void CheckBareBiff(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4) return;
  uint16_t type = Load16(bytes.data());
  uint16_t size = Load16(bytes.data() + 2);
  if (size < 4 || size > 32) return;
  switch (type) {
    case rec::kBof2:
      OldFormat(0, "Excel 2.x");
    case rec::kBof3:
      OldFormat(0, "Excel 3.0");
    case rec::kBof4:
      OldFormat(0, "Excel 4.0");
    case rec::kBof:
      OldFormat(0, nullptr);
    default:
      return;
  }
}

std::optional<CompoundItem> Keep(const CompoundFile& cf, const CompoundEntry& e) {
  CompoundItem item;
  item.name = e.name;
  item.clsid = e.clsid;
  if (e.type == 1) {
    item.storage = true;
    for (const CompoundEntry& c : e.children) {
      if (auto child = Keep(cf, c)) item.children.push_back(std::move(*child));
    }
    return item;
  }
  try {
    item.data = cf.Read(e);
  } catch (const XlsError&) {
    return std::nullopt;
  }
  return item;
}

class BookReader {
 public:
  explicit BookReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::unique_ptr<BookData> Run() {
    if (!CompoundFile::HasSignature(bytes_)) {
      CheckBareBiff(bytes_);
      Fail(XlsStatus::NotCompoundFile, 0,
           bytes_.empty() ? "the file is empty"
                          : "not a workbook (neither an .xlsx zip nor an .xls compound file)");
    }
    CompoundFile cf = CompoundFile::Parse(bytes_);
    const CompoundEntry* wb = cf.Find("Workbook");
    if (!wb) {
      if (cf.Find("Book")) OldFormat(0, nullptr);
      Fail(XlsStatus::NoWorkbookStream, 0, "compound file without a Workbook stream");
    }
    stream_ = cf.Read(*wb);
    auto book = std::make_unique<BookData>();
    book->format = FileFormat::Xls;
    auto extras = std::make_unique<XlsBookExtras>();
    // Everything else in the container (document properties, pivot caches, macros,
    // embedded objects) goes back as it was; parts that cannot be read are dropped.
    for (const CompoundEntry& e : cf.Root()) {
      if (&e == wb || e.name == wb->name) continue;
      if (auto item = Keep(cf, e)) extras->streams.push_back(std::move(*item));
    }
    extras_ = extras.get();
    Globals(*book);
    book->extras = ClonePtr<FormatExtras>(std::unique_ptr<FormatExtras>(std::move(extras)));
    Sheets(*book);
    return book;
  }

 private:
  void Globals(BookData& book) {
    RecordReader reader(stream_);
    Record r;
    if (!reader.Next(r) || r.type != rec::kBof) {
      if (!stream_.empty() && r.type != rec::kBof) {
        Fail(XlsStatus::DamagedRecord, 0, "Workbook stream does not begin with a BOF record");
      }
      Fail(XlsStatus::DamagedRecord, 0, "empty Workbook stream");
    }
    if (r.data.size() < 4) Fail(XlsStatus::DamagedRecord, 0, "BOF record too short");
    uint16_t version = Load16(r.data.data());
    if (version != 0x0600) OldFormat(0, nullptr);
    extras_->globals.push_back(Keep(r));
    bool sawEof = false;
    std::vector<uint8_t> sstData;
    while (reader.Next(r)) {
      if (r.type == rec::kEof) {
        sawEof = true;
        break;
      }
      RecordCursor cur(r);
      switch (r.type) {
        case rec::kFilePass:
          Fail(XlsStatus::Encrypted, r.offset,
               "the workbook is protected with a password to open; save it without one");
        case rec::kCodePage:
          extras_->codePage = cur.U16();
          break;
        case rec::kDateMode:
          book.date1904 = cur.U16() != 0;
          break;
        case rec::kWindow1:
          if (r.data.size() >= 14) {
            book.activeSheet = Load16(r.data.data() + 10);
            book.firstVisibleTab = Load16(r.data.data() + 12);
          }
          break;
        case rec::kBoundSheet: {
          SheetEntry s;
          s.offset = cur.U32();
          s.state = cur.U8();
          s.type = cur.U8();
          s.name = cur.UnicodeString(true);
          sheets_.push_back(std::move(s));
          break;
        }
        case rec::kSupBook:
          SupBookRecord(r, cur);
          break;
        case rec::kExternName:
        case rec::kXct:
        case rec::kCrn:
          if (!extras_->supBooks.empty()) {
            SupBook& sb = extras_->supBooks.back();
            sb.followers.push_back(Keep(r));
            if (r.type == rec::kExternName) sb.externNames.push_back(ExternNameText(cur, sb));
          }
          break;
        case rec::kExternSheet: {
          uint16_t count = cur.U16();
          for (uint16_t i = 0; i < count; ++i) {
            ExternSheetEntry e;
            e.supBook = cur.U16();
            e.first = cur.U16();
            e.last = cur.U16();
            extras_->externSheets.push_back(e);
          }
          break;
        }
        case rec::kName:
          NameRecord(r, cur);
          break;
        case rec::kSst:
          strings_ = ReadSharedStrings(r);
          break;
        default:
          break;
      }
      extras_->globals.push_back(Keep(r));
    }
    if (!sawEof) Fail(XlsStatus::DamagedRecord, reader.Position(), "globals end without EOF");
    for (const SheetEntry& s : sheets_) extras_->originalSheets.push_back(s.name);
    if (book.activeSheet >= int32_t(sheets_.size())) book.activeSheet = 0;
    if (book.firstVisibleTab >= int32_t(sheets_.size())) book.firstVisibleTab = 0;
  }

  void SupBookRecord(const Record& r, RecordCursor& cur) {
    SupBook sb;
    sb.record = Keep(r);
    uint16_t count = cur.U16();
    if (r.data.size() == 4) {
      uint16_t marker = Load16(r.data.data() + 2);
      sb.internal = marker == 0x0401;
      sb.addIn = marker == 0x3A01;
    } else {
      sb.fileName = cur.UnicodeString();
      for (uint16_t i = 0; i < count && !cur.AtEnd(); ++i)
        sb.sheetNames.push_back(cur.UnicodeString());
    }
    extras_->supBooks.push_back(std::move(sb));
  }

  static std::string ExternNameText(RecordCursor& cur, const SupBook&) {
    cur.U16();  // flags
    cur.U32();  // reserved / sheet index
    return cur.UnicodeString(true);
  }

  void NameRecord(const Record& r, RecordCursor& cur) {
    NameEntry n;
    n.record = Keep(r);
    uint16_t flags = cur.U16();
    cur.U8();
    uint8_t length = cur.U8();
    uint16_t size = cur.U16();
    cur.U16();
    uint16_t itab = cur.U16();
    cur.Skip(4);
    n.hidden = flags & 0x0001;
    n.builtin = flags & 0x0020;
    n.localSheet = int32_t(itab) - 1;
    std::string text = cur.UnicodeChars(length);
    if (n.builtin && !text.empty()) {
      n.builtinCode = uint8_t(text[0]);
      n.name = std::string("_xlnm.") + (n.builtinCode < std::size(kBuiltinNames)
                                            ? kBuiltinNames[n.builtinCode]
                                            : "Builtin_" + std::to_string(n.builtinCode));
    } else {
      // Some writers spell the print names out instead of flagging them built-in; they are
      // the sheet's print area and titles all the same, and go with the sheet when copied.
      for (uint8_t code : {uint8_t(6), uint8_t(7)}) {
        if (SameAscii(text, std::string("_xlnm.") + kBuiltinNames[code]) && itab > 0) {
          n.builtin = true;
          n.builtinCode = code;
          text = std::string("_xlnm.") + kBuiltinNames[code];
        }
      }
      n.name = std::move(text);
    }
    if (size > cur.Remaining()) size = uint16_t(cur.Remaining());
    const uint8_t* t = cur.Take(size);
    n.tokens.assign(t, t + size);
    n.extra.assign(r.data.begin() + cur.Position(), r.data.end());
    names_.push_back(std::move(n));
  }

  // Print areas and titles go to their sheet's page setup, other names to the book.
  void Names(BookData& book, BookLinks& links) {
    for (NameEntry& n : names_) {
      XlsBookExtras::NameRecord kept{n.name, n.localSheet, n.record};
      std::string text;
      bool decoded = false;
      if (!n.tokens.empty()) {
        try {
          text = DecodeFormula(n.tokens, n.extra, links, FormulaSite{});
          decoded = true;
        } catch (const XlsError&) {
        }
      }
      kept.raw = !decoded;
      extras_->names.push_back(std::move(kept));  // its flags, and all of it when raw
      if (!decoded) continue;
      bool placed = false;
      if (n.builtin && (n.builtinCode == 6 || n.builtinCode == 7) && n.localSheet >= 0 &&
          n.localSheet < int32_t(book.sheets.size())) {
        placed = PlacePrintName(*book.sheets[n.localSheet], n.builtinCode, text);
      }
      if (!placed) {
        DefinedName d;
        d.name = n.name;
        d.localSheet = n.localSheet;
        d.formula = text;
        d.hidden = n.hidden;
        book.names.push_back(std::move(d));
      }
    }
  }

  static std::vector<std::string> SplitUnion(const std::string& text) {
    std::vector<std::string> parts;
    std::string cur;
    bool quoted = false;
    for (char c : text) {
      if (c == '\'') quoted = !quoted;
      if (c == ',' && !quoted) {
        parts.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    parts.push_back(cur);
    return parts;
  }

  static std::string StripSheet(const std::string& piece) {
    size_t bang = piece.rfind('!');
    return bang == std::string::npos ? piece : piece.substr(bang + 1);
  }

  static bool PlacePrintName(SheetData& sheet, uint8_t code, const std::string& text) {
    try {
      std::vector<std::string> parts = SplitUnion(text);
      if (code == 6) {
        std::string areas;
        for (const std::string& p : parts) {
          if (!areas.empty()) areas += ",";
          areas += StripSheet(p);
        }
        sheet.pageSetup.SetPrintArea(areas);
        return true;
      }
      for (const std::string& p : parts) {
        std::string a = StripSheet(p);
        size_t colon = a.find(':');
        std::string first = a.substr(0, colon);
        bool columns = !first.empty() && (first.back() < '0' || first.back() > '9');
        if (columns) {
          sheet.printTitleColumns = a;
        } else {
          sheet.pageSetup.SetPrintTitleRows(a);
        }
      }
      return true;
    } catch (const Error&) {
      return false;
    }
  }

  void Sheets(BookData& book) {
    std::vector<std::string> sheetNames = extras_->originalSheets;
    std::vector<std::string> nameTexts;
    for (const NameEntry& n : names_) nameTexts.push_back(n.name);
    BookLinks links(sheetNames, extras_->supBooks, extras_->externSheets, nameTexts);
    for (size_t i = 0; i < sheets_.size(); ++i) {
      const SheetEntry& s = sheets_[i];
      auto sheet = std::make_unique<SheetData>();
      sheet->name = s.name;
      sheet->visibility = s.state == 1   ? Visibility::Hidden
                          : s.state == 2 ? Visibility::VeryHidden
                                         : Visibility::Visible;
      auto extras = std::make_unique<XlsSheetExtras>();
      extras->originalIndex = int32_t(i);
      extras->sheetType = s.type;
      if (s.offset >= stream_.size()) {
        Fail(XlsStatus::DamagedRecord, s.offset,
             "sheet " + s.name + " starts at offset " + Hex(s.offset) +
                 ", past the end of the Workbook stream");
      }
      if (s.type != 0) {
        extras->rawSubstream = CopySubstream(stream_, s.offset);
      } else {
        SheetSource src{stream_, s.offset, &strings_, &links, extras_};
        ReadWorksheet(src, *sheet, *extras);
        for (uint32_t picture : PicturesOf(extras->body)) ++extras_->pictureUses[picture];
        SplitDrawing(*extras);
      }
      sheet->extras = ClonePtr<FormatExtras>(std::unique_ptr<FormatExtras>(std::move(extras)));
      book.sheets.push_back(std::move(sheet));
    }
    if (book.sheets.empty()) Fail(XlsStatus::DamagedRecord, 0, "workbook without sheets");
    Names(book, links);
  }

  std::span<const uint8_t> bytes_;
  std::vector<uint8_t> stream_;
  XlsBookExtras* extras_ = nullptr;
  std::vector<SheetEntry> sheets_;
  std::vector<NameEntry> names_;
  std::vector<std::string> strings_;
};

}  // namespace

std::unique_ptr<BookData> ReadXlsBytes(std::span<const uint8_t> bytes, const std::string& name) {
  try {
    return BookReader(bytes).Run();
  } catch (const XlsError& e) {
    throw XlsError(e.Status(), e.Offset(), name + ": " + e.Description(), e.Detail());
  } catch (const std::bad_alloc&) {
    throw XlsError(XlsStatus::FormatLimit, 0, name + ": workbook too large to read", {});
  } catch (const std::length_error&) {
    throw XlsError(XlsStatus::FormatLimit, 0, name + ": workbook too large to read", {});
  }
}

std::unique_ptr<BookData> ReadXls(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(errc::kApplicationDefined, path.string() + ": cannot open the file");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw Error(errc::kApplicationDefined, path.string() + ": cannot read the file");
  return ReadXlsBytes(bytes, path.string());
}

}  // namespace tally::sheet
