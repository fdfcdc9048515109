#pragma once
// Captured mono samples. Storage grows in fixed-size chunks so that an append never copies what was
// recorded before, and the host thread takes the whole content out in constant time at Stop.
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

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // True when samples were dropped at max_samples.
  bool truncated() const { return truncated_; }

  float operator[](std::size_t i) const { return chunks_[i / chunk_samples][i % chunk_samples]; }

  void push_back(float sample) {
    if (size_ % chunk_samples == 0 && !add_chunk()) return;
    chunks_.back()[size_ % chunk_samples] = sample;
    ++size_;
  }

  // The stored samples, in order, as one contiguous span per chunk.
  template <class F>
  void for_each_span(F&& visit) const {
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      const std::size_t begin = c * chunk_samples;
      visit(std::span<const float>(chunks_[c].get(), std::min(chunk_samples, size_ - begin)));
    }
  }

 private:
  bool add_chunk();

  std::vector<std::unique_ptr<float[]>> chunks_;
  std::size_t size_ = 0;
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
