#pragma once
// Where a large part's bytes go while they are produced, a chunk at a time, so that no part
// is ever held whole.

#include <string>

namespace tally::sheet::xlsx {

class ChunkSink {
 public:
  virtual ~ChunkSink() = default;
  // Takes the bytes of buffer and leaves it empty; its capacity may be reused.
  virtual void Take(std::string& buffer) = 0;
};

// How much a producer gathers before handing it to a sink.
inline constexpr size_t kChunkBytes = 256u << 10;

}  // namespace tally::sheet::xlsx
