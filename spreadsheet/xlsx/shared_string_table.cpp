#include "spreadsheet/xlsx/shared_string_table.h"

#include <expat.h>

#include <limits>
#include <memory>

#include "spreadsheet/xlsx/expat_part.h"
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
  int depth = 0;          // 1 = sst, 2 = si, 3 = t/r/rPh, 4 = t in r
  bool inText = false;    // inside a <t> whose text counts
  bool hasRuns = false;   // the current item has <r>
  bool runChild = false;  // depth 3 element is an <r>
  XML_Index itemStart = 0;
  std::string text;
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char**) {
  auto& s = ExpatPart::State<SstState>(data);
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

void XMLCALL EndElement(void* data, const XML_Char* name) {
  auto& s = ExpatPart::State<SstState>(data);
  if (s.depth == 2 && LocalName(name) == "si") Guarded(data, [&] { EndItem(s); });
  if (s.depth == 3 || s.depth == 4) s.inText = false;
  --s.depth;
}

void XMLCALL Characters(void* data, const XML_Char* chars, int length) {
  auto& s = ExpatPart::State<SstState>(data);
  if (s.inText) Guarded(data, [&] { s.text.append(chars, static_cast<size_t>(length)); });
}

}  // namespace

struct SharedStringsReader::State : SstState {
  State(const std::string& label, std::vector<std::string>& rich) : expat(label, this) {
    parser = expat.Get();
    richText = &rich;
  }
  ExpatPart expat;
};

SharedStringsReader::SharedStringsReader(const std::string& label,
                                         std::vector<std::string>& richText)
    : state_(std::make_unique<State>(label, richText)) {
  XML_SetElementHandler(state_->parser, StartElement, EndElement);
  XML_SetCharacterDataHandler(state_->parser, Characters);
}

SharedStringsReader::~SharedStringsReader() = default;

void SharedStringsReader::Feed(std::string_view bytes) {
  State& s = *state_;
  s.pending.append(bytes);
  s.expat.Parse(bytes, false);
  s.pending.erase(0, static_cast<size_t>(s.settled - s.pendingStart));
  s.pendingStart = s.settled;
}

SharedStringTable SharedStringsReader::Finish() {
  state_->expat.Parse({}, true);
  return std::move(state_->table);
}

}  // namespace tally::sheet::xlsx
