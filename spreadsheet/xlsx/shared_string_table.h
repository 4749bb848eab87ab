#pragma once
// The shared-string table of an .xlsx as read: every text in one pool, so a table of millions
// of short strings costs its text plus a few bytes per string, and it is read by a streaming
// parser rather than a document tree.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tally::sheet::xlsx {

class SharedStringTable {
 public:
  size_t Size() const { return ends_.size(); }
  std::string_view Text(size_t index) const;
  // 0, or 1 + the string's index in the book's rich-text table.
  uint32_t Rich(size_t index) const { return rich_[index]; }
  void Add(std::string_view text, uint32_t rich);

 private:
  std::string pool_;
  std::vector<uint32_t> ends_;
  std::vector<uint32_t> rich_;
};

// Parses the sharedStrings part as it arrives, piece by piece. Items with runs are also
// appended, as their XML, to richText. Declared counts are not trusted; a DTD is refused.
// Error 1004 naming label and the byte offset for damaged XML.
class SharedStringsReader {
 public:
  SharedStringsReader(const std::string& label, std::vector<std::string>& richText);
  ~SharedStringsReader();
  SharedStringsReader(const SharedStringsReader&) = delete;
  SharedStringsReader& operator=(const SharedStringsReader&) = delete;

  void Feed(std::string_view bytes);
  SharedStringTable Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tally::sheet::xlsx
