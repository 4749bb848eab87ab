#include "spreadsheet/xlsx/shared_string_table.h"

#include <expat.h>

#include <exception>
#include <limits>
#include <memory>
#include <new>

#include "spreadsheet/xlsx/xml_nodes.h"
#include "spreadsheet/xlsx/xml_out.h"

namespace tally::sheet::xlsx {

std::string_view SharedStringTable::Text(size_t index) const {
  const uint32_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(pool_).substr(begin, ends_[index] - begin);
}

void SharedStringTable::Add(std::string_view text, uint32_t rich) {
  if (pool_.size() + text.size() > std::numeric_limits<uint32_t>::max())
    Fail("shared strings", "the table is larger than 4 GiB");
  pool_ += text;
  ends_.push_back(static_cast<uint32_t>(pool_.size()));
  rich_.push_back(rich);
}

namespace {

// Where the parser is: the element path below <sst> decides which text belongs to an item.
// Plain text of an item: its <t> and the <t> of its runs; phonetic hints (<rPh>) left out.
struct SstState {
  XML_Parser parser = nullptr;
  // The bytes from the start of the item being read (or the end of the last one) on: the
  // XML of an item with runs is kept as it stands.
  std::string pending;
  uint64_t pendingStart = 0;
  uint64_t settled = 0;  // bytes before this are no longer needed
  SharedStringTable table;
  std::vector<std::string>* richText = nullptr;
  std::string refusal;
  std::exception_ptr error;
  int depth = 0;          // 1 = sst, 2 = si, 3 = t/r/rPh, 4 = t in r
  bool inText = false;    // inside a <t> whose text counts
  bool hasRuns = false;   // the current item has <r>
  bool runChild = false;  // depth 3 element is an <r>
  XML_Index itemStart = 0;
  std::string text;
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char**) {
  auto& s = *static_cast<SstState*>(data);
  ++s.depth;
  const std::string_view local = LocalName(name);
  if (s.depth == 2 && local == "si") {
    s.text.clear();
    s.hasRuns = false;
    s.itemStart = XML_GetCurrentByteIndex(s.parser);
    s.settled = static_cast<uint64_t>(s.itemStart);
  } else if (s.depth == 3) {
    s.runChild = local == "r";
    s.hasRuns = s.hasRuns || s.runChild;
    s.inText = local == "t";
  } else if (s.depth == 4) {
    s.inText = s.runChild && local == "t";
  }
}

void EndItem(SstState& s) {
  uint32_t rich = 0;
  if (s.hasRuns) {
    const XML_Index end = XML_GetCurrentByteIndex(s.parser) + XML_GetCurrentByteCount(s.parser);
    s.richText->emplace_back(
        s.pending.substr(static_cast<size_t>(static_cast<uint64_t>(s.itemStart) - s.pendingStart),
                         static_cast<size_t>(end - s.itemStart)));
    rich = static_cast<uint32_t>(s.richText->size());
  }
  s.table.Add(UnescapeControl(s.text), rich);
  s.settled = static_cast<uint64_t>(XML_GetCurrentByteIndex(s.parser));
}

// Exceptions must not cross expat's C frames: kept, the parser stopped, rethrown after.
template <class F>
void Guarded(SstState& s, F&& f) {
  if (s.error) return;
  try {
    f();
  } catch (...) {
    s.error = std::current_exception();
    XML_StopParser(s.parser, XML_FALSE);
  }
}

void XMLCALL EndElement(void* data, const XML_Char* name) {
  auto& s = *static_cast<SstState*>(data);
  if (s.depth == 2 && LocalName(name) == "si") Guarded(s, [&] { EndItem(s); });
  if (s.depth == 3 || s.depth == 4) s.inText = false;
  --s.depth;
}

void XMLCALL Characters(void* data, const XML_Char* chars, int length) {
  auto& s = *static_cast<SstState*>(data);
  if (s.inText) Guarded(s, [&] { s.text.append(chars, static_cast<size_t>(length)); });
}

// Entities declared in a DTD would be expanded: a few bytes could become gigabytes.
void XMLCALL StartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto& s = *static_cast<SstState*>(data);
  s.refusal = "the part declares a DTD, which a workbook part never has";
  XML_StopParser(s.parser, XML_FALSE);
}

}  // namespace

struct SharedStringsReader::State : SstState {
  std::string label;

  void Parse(const char* bytes, int length, bool final) {
    if (XML_Parse(parser, bytes, length, final ? XML_TRUE : XML_FALSE) == XML_STATUS_OK) return;
    if (error) std::rethrow_exception(error);
    // The reader's caller names the file for this one.
    if (XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    const auto offset = std::to_string(XML_GetCurrentByteIndex(parser));
    if (!refusal.empty()) Fail(label, refusal + " (byte " + offset + ")");
    Fail(label, "damaged XML at byte " + offset + ": " + XML_ErrorString(XML_GetErrorCode(parser)));
  }
};

SharedStringsReader::SharedStringsReader(const std::string& label,
                                         std::vector<std::string>& richText)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.parser = XML_ParserCreate(nullptr);
  if (!s.parser) Fail(label, "out of memory for the XML parser");
  s.label = label;
  s.richText = &richText;
  XML_SetUserData(s.parser, static_cast<SstState*>(&s));
  XML_SetElementHandler(s.parser, StartElement, EndElement);
  XML_SetCharacterDataHandler(s.parser, Characters);
  XML_SetStartDoctypeDeclHandler(s.parser, StartDoctype);
}

SharedStringsReader::~SharedStringsReader() {
  if (state_->parser) XML_ParserFree(state_->parser);
}

void SharedStringsReader::Feed(std::string_view bytes) {
  State& s = *state_;
  constexpr size_t kMost = static_cast<size_t>(std::numeric_limits<int>::max());
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kMost);
    bytes.remove_prefix(piece.size());
    s.pending.append(piece);
    s.Parse(piece.data(), static_cast<int>(piece.size()), false);
    s.pending.erase(0, static_cast<size_t>(s.settled - s.pendingStart));
    s.pendingStart = s.settled;
  }
}

SharedStringTable SharedStringsReader::Finish() {
  state_->Parse(nullptr, 0, true);
  return std::move(state_->table);
}

}  // namespace tally::sheet::xlsx
