#pragma once
// Captured mono samples. Storage grows in fixed-size chunks so that an append never copies what was
// recorded before, and the host thread takes the whole content out in constant time at Stop.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace veltro::audio {

class SampleStore {
 public:
  static constexpr std::size_t chunk_samples = std::size_t{1} << 16;
  // The most samples a WAV file's 32-bit sizes can describe; appends past it are dropped.
  static constexpr std::size_t max_samples = 2'147'483'629;
  static constexpr std::size_t max_chunks = (max_samples + chunk_samples - 1) / chunk_samples;

  SampleStore() = default;
  // A moved-from store is empty, never a size without chunks.
  SampleStore(SampleStore&& other) noexcept
      : chunks_(std::move(other.chunks_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        truncated_(std::exchange(other.truncated_, false)) {}
  SampleStore& operator=(SampleStore&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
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

  float operator[](std::size_t i) const { return chunks_[i / chunk_samples][i % chunk_samples]; }

  // Capture thread, under the buffer lock. Allocates only when a chunk fills up; never throws.
  void push_back(float sample) {
    if (size_ == capacity_ && !add_chunk()) return;
    chunks_[size_ / chunk_samples][size_ % chunk_samples] = sample;
    ++size_;
  }

  // Copies samples [first, first + out.size()) to `out`; the range must lie inside the store.
  void copy_to(std::size_t first, std::span<float> out) const;

  // The stored samples, in order, as one contiguous span per chunk.
  template <class F>
  void for_each_span(F&& visit) const {
    for (std::size_t c = 0; c * chunk_samples < size_; ++c) {
      const std::size_t begin = c * chunk_samples;
      visit(std::span<const float>(chunks_[c].get(), std::min(chunk_samples, size_ - begin)));
    }
  }

 private:
  bool add_chunk();

  std::vector<std::unique_ptr<float[]>> chunks_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // samples the allocated chunks may hold, never above max_samples
  bool truncated_ = false;
};

// A store shared between a capture callback and the host thread, behind one lock.
class SampleBuffer {
 public:
  // Runs `f` on the store under the lock. Capture callbacks append through it.
  template <class F>
  decltype(auto) with_lock(F&& f) {
    std::lock_guard guard(lock_);
    return f(store_);
  }
  // Host thread, at Stop: the whole content, leaving the buffer empty; samples appended later stay
  // out of the recording.
  SampleStore take() {
    std::lock_guard guard(lock_);
    return std::exchange(store_, SampleStore{});
  }

 private:
  std::mutex lock_;
  SampleStore store_;
};

}  // namespace veltro::audio
