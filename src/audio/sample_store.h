#pragma once
// Captured mono samples in memory. Storage grows in fixed-size chunks so that an append never copies
// what was recorded before, and the whole content moves out in constant time. Not locked: the buffer
// that shares a store between threads (sample_buffer.h) guards it, and the store's reserve with it.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>

namespace veltro::audio {

using Chunk = std::unique_ptr<float[]>;

// Chunks made ready ahead of a store's appends, which take them before allocating any. Guarded by
// the lock that guards the store; another thread refills it.
class ChunkReserve {
 public:
  static constexpr std::size_t capacity = 2;

  // Under the lock, from an append. A ready chunk, or null when none is left; either way the reserve
  // is marked as wanted.
  Chunk take() noexcept {
    wanted.store(true, std::memory_order_relaxed);
    if (count_ == 0) return nullptr;
    return std::move(ready_[--count_]);
  }
  // Under the lock: how many chunks are missing, and adding one of them.
  std::size_t missing() const { return capacity - count_; }
  void put(Chunk chunk) { ready_[count_++] = std::move(chunk); }

  // Set by take(), cleared by whoever refills when it starts.
  std::atomic<bool> wanted{false};

 private:
  std::array<Chunk, capacity> ready_;
  std::size_t count_ = 0;
};

class SampleStore {
 public:
  static constexpr std::size_t chunk_samples = std::size_t{1} << 16;
  // The most samples a WAV file's 32-bit sizes can describe; appends past it are dropped.
  static constexpr std::size_t max_samples = 2'147'483'629;
  static constexpr std::size_t max_chunks = (max_samples + chunk_samples - 1) / chunk_samples;

  SampleStore() = default;
  // The samples move; a reserve stays with the store it was given to. A moved-from store is empty.
  SampleStore(SampleStore&& other) noexcept
      : table_(std::move(other.table_)),
        chunk_count_(std::exchange(other.chunk_count_, 0)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        truncated_(std::exchange(other.truncated_, false)) {}
  SampleStore& operator=(SampleStore&& other) noexcept {
    table_ = std::move(other.table_);
    chunk_count_ = std::exchange(other.chunk_count_, 0);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    truncated_ = std::exchange(other.truncated_, false);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // True when samples were dropped: at max_samples, or because a chunk could not be allocated. Once
  // set, nothing more is appended, so the recording simply ends there.
  bool truncated() const { return truncated_; }

  float operator[](std::size_t i) const { return table_[i / chunk_samples][i % chunk_samples]; }

  // From now on appends take their chunks from `reserve` first; it must outlive the store.
  void draw_from(ChunkReserve& reserve) { reserve_ = &reserve; }

  // Capture thread, under the buffer lock. Appends in order, taking a ready chunk whenever one fills
  // up (allocating only when there is no reserve or it is empty); never throws. What does not fit is
  // dropped.
  void append(std::span<const float> samples) {
    while (!samples.empty()) {
      if (size_ == capacity_ && !add_chunk()) return;
      const std::size_t count = std::min(capacity_ - size_, samples.size());  // room left in this chunk
      std::copy_n(samples.data(), count, table_[size_ / chunk_samples].get() + size_ % chunk_samples);
      size_ += count;
      samples = samples.subspan(count);
    }
  }
  void push_back(float sample) { append(std::span(&sample, 1)); }

  // Copies samples [first, first + out.size()) to `out`; the range must lie inside the store.
  void copy_to(std::size_t first, std::span<float> out) const;

  // Samples [first, first + count) in place when they lie in one chunk; otherwise copied to `scratch`
  // (which must hold count samples) and returned from there.
  std::span<const float> view(std::size_t first, std::size_t count, std::span<float> scratch) const {
    if (count == 0) return {};
    if (first % chunk_samples + count <= chunk_samples && first + count <= size_) return in_chunk(first, count);
    copy_to(first, scratch.first(count));
    return scratch.first(count);
  }

  // Samples [first, first + count) in place; they must lie in one chunk, and be stored. Reads neither
  // the size nor other chunks, so a thread that learnt the size under the buffer lock may read
  // samples below it without the lock while appends go on.
  std::span<const float> in_chunk(std::size_t first, std::size_t count) const {
    return {table_[first / chunk_samples].get() + first % chunk_samples, count};
  }

  // The stored samples, in order, as one contiguous span per chunk.
  template <class F>
  void for_each_span(F&& visit) const {
    for (std::size_t c = 0; c * chunk_samples < size_; ++c) {
      const std::size_t begin = c * chunk_samples;
      visit(std::span<const float>(table_[c].get(), std::min(chunk_samples, size_ - begin)));
    }
  }

  std::size_t chunk_count() const { return chunk_count_; }
  // All chunk_samples floats of chunk c, for reusing the memory once its samples have been read.
  float* chunk_storage(std::size_t c) { return table_[c].get(); }

  // A store of `size` samples, none of them in memory yet: each chunk is put in once read from disk.
  static SampleStore on_disk(std::size_t size);
  // Chunk c is in memory. A chunk given back while recording was written to disk whole first.
  bool holds(std::size_t c) const { return table_[c] != nullptr; }
  Chunk remove_chunk(std::size_t c) { return std::move(table_[c]); }
  void put_chunk(std::size_t c, Chunk chunk) { table_[c] = std::move(chunk); }

  // Allocates and touches the chunk table for the largest recording, so that appends never
  // reallocate it nor fault on its pages. False when memory is short (appends then try again).
  bool prepare_table() noexcept;

 private:
  bool add_chunk() noexcept;

  std::unique_ptr<Chunk[]> table_;  // max_chunks entries, the first chunk_count_ in use
  std::size_t chunk_count_ = 0;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // samples the allocated chunks may hold, never above max_samples
  bool truncated_ = false;
  ChunkReserve* reserve_ = nullptr;  // none: every chunk is allocated by the append that needs it
};

}  // namespace veltro::audio
