#include "spreadsheet/xlsx/deflate_chunks.h"

#include <libdeflate.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "automation/error.h"

namespace tally::sheet::xlsx {
namespace {

[[noreturn]] void Fail(int rc) {
  if (rc == Z_MEM_ERROR) throw Error(7, "Out of memory");
  throw Error(errc::kApplicationDefined, "deflate failed (zlib error " + std::to_string(rc) + ")");
}

// One zlib stream per thread and level, reset between chunks: setting one up costs more than
// packing a small part.
class Deflater {
 public:
  explicit Deflater(int level) : level_(level) {
    const int rc = deflateInit2(&z_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) Fail(rc);
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  int Level() const { return level_; }
  z_stream& Stream() { return z_; }

 private:
  int level_;
  z_stream z_{};
};

z_stream& StreamFor(int level) {
  thread_local std::unique_ptr<Deflater> deflater;
  if (!deflater || deflater->Level() != level) {
    deflater.reset();
    deflater = std::make_unique<Deflater>(level);
  } else if (const int rc = deflateReset(&deflater->Stream()); rc != Z_OK) {
    Fail(rc);
  }
  return deflater->Stream();
}

}  // namespace

PackedChunk DeflateChunk(std::string_view data, std::string_view dictionary, bool last, int level) {
  PackedChunk packed;
  packed.size = data.size();
  packed.crc = static_cast<uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
  z_stream& z = StreamFor(level);
  if (!dictionary.empty()) {
    const int rc = deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                                        static_cast<uInt>(dictionary.size()));
    if (rc != Z_OK) Fail(rc);
  }
  // The bound covers a finished stream; a sync flush adds an empty stored block.
  packed.data.resize(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  size_t inLeft = data.size();
  size_t done = 0;
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    const auto in = static_cast<uInt>(std::min<size_t>(inLeft, UINT_MAX));
    z.avail_in = in;
    if (done == packed.data.size()) packed.data.resize(packed.data.size() * 2);
    const auto room = static_cast<uInt>(std::min<size_t>(packed.data.size() - done, UINT_MAX));
    z.next_out = reinterpret_cast<Bytef*>(packed.data.data() + done);
    z.avail_out = room;
    const int rc = deflate(&z, inLeft > in ? Z_NO_FLUSH : flush);
    inLeft -= in - z.avail_in;
    done += room - z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) Fail(rc);
    // A sync flush is complete once input is gone and output room is left over.
    if (!last && inLeft == 0 && z.avail_out > 0) break;
  }
  packed.data.resize(done);
  return packed;
}

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

DeflatePool::DeflatePool(unsigned workers) {
  threads_.reserve(std::max(1u, workers));
  try {
    for (unsigned i = 0; i < std::max(1u, workers); ++i) threads_.emplace_back([this] { Run(); });
  } catch (...) {
    // Threads already started are stopped and joined before the failure goes on.
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    throw;
  }
}

DeflatePool::~DeflatePool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

std::future<PackedChunk> DeflatePool::Submit(std::string data, std::string dictionary, bool last,
                                             int level) {
  std::packaged_task<PackedChunk()> task(
      [data = std::move(data), dictionary = std::move(dictionary), last, level] {
        return DeflateChunk(data, dictionary, last, level);
      });
  std::future<PackedChunk> result = task.get_future();
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return result;
}

void DeflatePool::Run() {
  for (;;) {
    std::packaged_task<PackedChunk()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();  // an exception lands in the future, and so with the caller
  }
}

ChunkedDeflate::ChunkedDeflate(DeflatePool* pool, int level, Emit emit)
    : pool_(pool), level_(level), emit_(std::move(emit)) {}

void ChunkedDeflate::Push(std::string& chunk) {
  if (chunk.empty()) return;
  if (!pending_.empty()) Submit(false);
  pending_.swap(chunk);
  chunk.clear();
}

void ChunkedDeflate::Finish() {
  Submit(true);
  while (!inFlight_.empty()) EmitOldest();
}

void ChunkedDeflate::Submit(bool last) {
  std::string dictionary = std::move(dictionary_);
  const size_t keep = std::min(pending_.size(), kDictionaryBytes);
  dictionary_.assign(pending_, pending_.size() - keep, keep);
  if (pool_) {
    inFlight_.push_back(pool_->Submit(std::move(pending_), std::move(dictionary), last, level_));
    pending_ = std::string();
    // Enough in flight to keep every worker busy while the oldest is written.
    while (inFlight_.size() > 2 * static_cast<size_t>(pool_->Workers())) EmitOldest();
  } else {
    Deliver(DeflateChunk(pending_, dictionary, last, level_));
    pending_.clear();
  }
}

void ChunkedDeflate::EmitOldest() {
  PackedChunk chunk = inFlight_.front().get();
  inFlight_.pop_front();
  Deliver(chunk);
}

void ChunkedDeflate::Deliver(const PackedChunk& chunk) {
  crc_ = static_cast<uint32_t>(crc32_combine(crc_, chunk.crc, static_cast<z_off_t>(chunk.size)));
  size_ += chunk.size;
  packed_ += chunk.data.size();
  emit_(chunk);
}

}  // namespace tally::sheet::xlsx
