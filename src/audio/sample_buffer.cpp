#include "audio/sample_buffer.h"

#include <pthread.h>

#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace veltro::audio {
namespace {

// A chunk whose pages have all been written once, so the capture thread never pays the first touch.
Chunk ready_chunk() noexcept {
  Chunk chunk(new (std::nothrow) float[SampleStore::chunk_samples]);
  if (chunk) std::memset(chunk.get(), 0, SampleStore::chunk_samples * sizeof(float));
  return chunk;
}

// The one "veltro-chunks" thread, serving every buffer. It sleeps until an append takes a ready
// chunk and then tops up the reserves that asked. It lives for the whole process, since buffers may
// outlive static destruction on detached threads.
class ChunkRefiller {
 public:
  // Host thread (a buffer being made). The first call starts the thread.
  static ChunkRefiller& instance() {
    static ChunkRefiller& refiller = *new ChunkRefiller;
    return refiller;
  }

  void add(SampleBuffer* buffer) {
    std::lock_guard guard(lock_);
    buffers_.push_back(buffer);
  }
  // Waits while the thread refills, so a buffer is never touched after it is gone.
  void remove(SampleBuffer* buffer) {
    std::lock_guard guard(lock_);
    std::erase(buffers_, buffer);
  }

  // Any thread, the capture threads included: never blocks.
  void wake() noexcept {
    pending_.store(1, std::memory_order_release);
    pending_.notify_one();
  }

 private:
  ChunkRefiller() {
    try {
      std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
      // Without the thread, reserves are not refilled and appends allocate their chunks themselves.
    }
  }

  void run() noexcept {
    pthread_setname_np(pthread_self(), "veltro-chunks");
    for (;;) {
      pending_.wait(0, std::memory_order_acquire);
      // Cleared before the scan: a request made during it wakes the next round.
      pending_.store(0, std::memory_order_relaxed);
      std::lock_guard guard(lock_);
      for (SampleBuffer* buffer : buffers_) buffer->refill();
    }
  }

  std::mutex lock_;
  std::vector<SampleBuffer*> buffers_;
  std::atomic<int> pending_{0};
};

}  // namespace

Chunk ChunkReserve::take() noexcept {
  wanted.store(true, std::memory_order_relaxed);
  ChunkRefiller::instance().wake();
  if (count_ == 0) return nullptr;
  return std::move(ready_[--count_]);
}

bool SampleStore::prepare_table() noexcept {
  if (table_) return true;
  // Value-initialised: every entry is written now, on a thread that may wait for fresh pages.
  table_.reset(new (std::nothrow) Chunk[max_chunks]());
  return table_ != nullptr;
}

bool SampleStore::add_chunk() noexcept {
  if (truncated_ || size_ >= max_samples || !prepare_table()) {
    truncated_ = true;
    return false;
  }
  // Left uninitialised when allocated here: every sample is written before it can be read.
  Chunk chunk = reserve_ != nullptr ? reserve_->take() : nullptr;
  if (!chunk) chunk.reset(new (std::nothrow) float[chunk_samples]);
  if (!chunk) {
    truncated_ = true;
    return false;
  }
  table_[chunk_count_++] = std::move(chunk);
  capacity_ = std::min(capacity_ + chunk_samples, max_samples);
  return true;
}

void SampleStore::copy_to(std::size_t first, std::span<float> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t index = first + done;
    const std::size_t offset = index % chunk_samples;
    const std::size_t count = std::min(chunk_samples - offset, out.size() - done);
    std::memcpy(out.data() + done, table_[index / chunk_samples].get() + offset, count * sizeof(float));
    done += count;
  }
}

SampleBuffer::SampleBuffer() {
  store_.prepare_table();
  store_.reserve_ = &reserve_;
  for (std::size_t i = 0; i < ChunkReserve::capacity; ++i) {
    if (Chunk chunk = ready_chunk()) reserve_.put(std::move(chunk));
  }
  ChunkRefiller::instance().add(this);
}

SampleBuffer::~SampleBuffer() { ChunkRefiller::instance().remove(this); }

SampleStore SampleBuffer::take() {
  SampleStore fresh;
  fresh.prepare_table();
  std::lock_guard guard(lock_);
  SampleStore taken = std::move(store_);
  store_ = std::move(fresh);
  return taken;
}

void SampleBuffer::refill() {
  if (!reserve_.wanted.exchange(false, std::memory_order_relaxed)) return;
  std::size_t missing = 0;
  {
    std::lock_guard guard(lock_);
    missing = reserve_.missing();
  }
  for (; missing > 0; --missing) {
    Chunk chunk = ready_chunk();
    if (!chunk) return;
    std::lock_guard guard(lock_);
    reserve_.put(std::move(chunk));
  }
}

}  // namespace veltro::audio
