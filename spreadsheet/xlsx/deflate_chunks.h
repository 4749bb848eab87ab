#pragma once
// Deflate in independent chunks (the pigz scheme): each chunk is a raw deflate stream primed
// with the last 32 KB before it and ended with a sync flush (the last one finishes the
// stream), so the chunks can be packed on several threads and simply concatenated. The
// result is one valid deflate stream whose bytes depend only on the data and the chunking.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tally::sheet::xlsx {

// Deflate's window: how much of the previous chunk primes the next.
inline constexpr size_t kDictionaryBytes = 32u << 10;

struct PackedChunk {
  std::string data;   // deflate bytes
  uint32_t crc = 0;   // CRC-32 of the unpacked chunk
  uint64_t size = 0;  // unpacked bytes
};

// Packs one chunk with zlib at level (1 to 9). Error 7 when memory runs out, Error 1004 for
// any other failure of the compressor.
PackedChunk DeflateChunk(std::string_view data, std::string_view dictionary, bool last, int level);

// Processors this process may run on (its affinity, so taskset counts), at least 1.
unsigned UsableProcessors();

// Worker threads packing chunks. The destructor stops the workers and joins them; chunks not
// yet started are dropped (their futures report a broken promise).
class DeflatePool {
 public:
  explicit DeflatePool(unsigned workers);
  ~DeflatePool();
  DeflatePool(const DeflatePool&) = delete;
  DeflatePool& operator=(const DeflatePool&) = delete;

  std::future<PackedChunk> Submit(std::string data, std::string dictionary, bool last, int level);
  unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<PackedChunk()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// One deflate stream fed chunk by chunk: each chunk goes to the pool once the next one (or
// the end) shows whether it is the last; packed chunks come out in order through emit, with
// at most a few in flight, so memory stays a few chunks whatever the stream's length.
// Without a pool every chunk is packed on the calling thread, to the same bytes.
class ChunkedDeflate {
 public:
  using Emit = std::function<void(const PackedChunk&)>;
  ChunkedDeflate(DeflatePool* pool, int level, Emit emit);

  void Push(std::string& chunk);  // takes the bytes, leaves chunk empty
  void Finish();                  // packs what is left as the last chunk, emits everything

  uint32_t Crc() const { return crc_; }
  uint64_t Size() const { return size_; }
  uint64_t PackedSize() const { return packed_; }

 private:
  void Submit(bool last);
  void EmitOldest();
  void Deliver(const PackedChunk& chunk);  // counts it in and hands it on, in order

  DeflatePool* pool_;
  int level_;
  Emit emit_;
  std::string pending_;     // the newest chunk, not yet known to be last or not
  std::string dictionary_;  // the tail of the chunk before it
  std::deque<std::future<PackedChunk>> inFlight_;
  uint32_t crc_ = 0;
  uint64_t size_ = 0;
  uint64_t packed_ = 0;
};

}  // namespace tally::sheet::xlsx
