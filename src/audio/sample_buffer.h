#pragma once
// Captured mono samples. Storage grows in fixed-size chunks so that an append never copies what was
// recorded before, and the host thread takes the whole content out in constant time at Stop. A
// buffer keeps a few chunks allocated and touched ahead of the capture thread, so that an append
// neither allocates nor meets a fresh page. A buffer may also keep its samples on disk: the chunk
// thread then writes them out as they come and gives back the chunks it has written.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

namespace veltro::audio {

using Chunk = std::unique_ptr<float[]>;

// Ready chunks of one buffer, guarded by that buffer's lock; the "veltro-chunks" thread refills it.
class ChunkReserve {
 public:
  static constexpr std::size_t capacity = 2;

  // Capture thread, under the buffer lock. A ready chunk, or null when none is left; either way the
  // refill thread tops the reserve up at its next look.
  Chunk take() noexcept;
  // Under the buffer lock: how many chunks are missing, and adding one of them.
  std::size_t missing() const { return capacity - count_; }
  void put(Chunk chunk) { ready_[count_++] = std::move(chunk); }

  // Set by take(), cleared by the refill thread when it starts refilling.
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
  // The samples move; a reserve stays with the buffer it belongs to. A moved-from store is empty.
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

  // Capture thread, under the buffer lock. Appends in order, taking a ready chunk whenever one fills
  // up (allocating only when the reserve is empty); never throws. What does not fit is dropped.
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
    const std::size_t offset = first % chunk_samples;
    if (offset + count <= chunk_samples && first + count <= size_)
      return {table_[first / chunk_samples].get() + offset, count};
    copy_to(first, scratch.first(count));
    return scratch.first(count);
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
  friend class SampleBuffer;
  bool add_chunk() noexcept;

  std::unique_ptr<Chunk[]> table_;  // max_chunks entries, the first chunk_count_ in use
  std::size_t chunk_count_ = 0;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // samples the allocated chunks may hold, never above max_samples
  bool truncated_ = false;
  ChunkReserve* reserve_ = nullptr;  // the owning buffer's, when there is one
};

// Where a buffer's samples go on disk, in order. Used by the chunk thread, one call at a time.
class TrackSink {
 public:
  virtual ~TrackSink() = default;
  // How many of the samples were written whole; fewer than given means writing has failed for good.
  virtual std::size_t write(std::span<const float> samples) = 0;
  // Called after each round of writes: a chance to make them durable.
  virtual void written() {}
};

// A store shared between a capture callback and the host thread, behind one lock, with its reserve
// of ready chunks.
class SampleBuffer {
 public:
  // The last samples, which stay in memory for the level meter.
  static constexpr std::size_t recent_samples = 8000;

  // Host thread. Fills the reserve and signs up with the refill thread (started with the first buffer).
  SampleBuffer();
  ~SampleBuffer();
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;

  // Runs `f` on the store under the lock. Capture callbacks append through it.
  template <class F>
  decltype(auto) with_lock(F&& f) {
    std::lock_guard guard(lock_);
    return f(store_);
  }
  // Host thread, at Stop: the whole content, leaving the buffer empty (and ready for appends); samples
  // appended later stay out of the recording. With a sink, what is not on disk yet is written first,
  // and the sink is let go; chunks already given back are missing from the store.
  SampleStore take();

  // Host thread, before the first append: from now on the samples are written to `sink`.
  void keep_on_disk(std::unique_ptr<TrackSink> sink);

  // Refill thread. Tops the reserve up if an append asked for it; allocates outside the lock.
  void refill();
  // Refill thread. Writes the samples not yet on disk, outside the lock, and gives back the chunks
  // that are on disk and older than the recent samples. After a failed write the samples simply stay.
  void write_out();

 private:
  // Under `writing_`.
  void write_pending();
  void give_back_written_chunks();

  std::mutex lock_;
  ChunkReserve reserve_;
  SampleStore store_;
  // Held while writing out; appends never wait for it. The chunks of samples already appended are
  // read without `lock_`: only write_out gives chunks back, and take() waits for it.
  std::mutex writing_;
  std::unique_ptr<TrackSink> sink_;
  std::size_t on_disk_ = 0;       // samples written to the sink
  std::size_t chunks_given_ = 0;  // leading chunks given back
  bool sink_failed_ = false;
};

}  // namespace veltro::audio
