#include "audio/sample_buffer.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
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

// The one "veltro-chunks" thread, serving every buffer. While any buffer exists it looks every few
// milliseconds for reserves that appends drew on and tops them up. Appends never wake it: on a
// virtual machine the system call alone can cost a capture callback tens of microseconds. A reserve
// lasts for seconds of audio, so the delay does not matter. The thread lives for the whole process,
// since buffers may outlive static destruction on detached threads.
class ChunkRefiller {
 public:
  // Host thread (a buffer being made). The first call starts the thread.
  static ChunkRefiller& instance() {
    static ChunkRefiller& refiller = *new ChunkRefiller;
    return refiller;
  }

  void add(SampleBuffer* buffer) {
    {
      std::lock_guard guard(lock_);
      buffers_.push_back(buffer);
    }
    buffers_present_.notify_one();
  }
  // Waits while the thread refills, so a buffer is never touched after it is gone.
  void remove(SampleBuffer* buffer) {
    std::lock_guard guard(lock_);
    std::erase(buffers_, buffer);
  }

 private:
  static constexpr std::chrono::milliseconds look_interval{20};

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
      {
        std::unique_lock guard(lock_);
        buffers_present_.wait(guard, [this] { return !buffers_.empty(); });
        for (SampleBuffer* buffer : buffers_) buffer->refill();
      }
      std::this_thread::sleep_for(look_interval);
    }
  }

  std::mutex lock_;
  std::condition_variable buffers_present_;
  std::vector<SampleBuffer*> buffers_;
};

}  // namespace

Chunk ChunkReserve::take() noexcept {
  wanted.store(true, std::memory_order_relaxed);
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
