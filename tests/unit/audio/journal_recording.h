#pragma once
// Recording into a journal the way a session does: samples appended in deliveries, the chunk
// thread's write-out between them, and the tracks taken at Stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "audio/journal.h"
#include "audio/sample_buffer.h"

namespace veltro::audio {

// A sink that passes on the first `limit` samples and then fails, as a full disk would.
class FailingAfter final : public TrackSink {
 public:
  FailingAfter(std::unique_ptr<TrackSink> inner, std::size_t limit) : inner_(std::move(inner)), left_(limit) {}
  std::size_t write(std::span<const float> samples) override {
    const std::size_t passed = inner_->write(samples.first(std::min(left_, samples.size())));
    left_ -= passed;
    return passed;
  }

 private:
  std::unique_ptr<TrackSink> inner_;
  std::size_t left_;
};

// Appends `samples` in deliveries of `step`, writing out after each, and takes the store at Stop.
inline SampleStore record_track(SampleBuffer& buffer, const std::vector<float>& samples, std::size_t step = 9000) {
  for (std::size_t at = 0; at < samples.size(); at += step) {
    buffer.with_lock(
        [&](SampleStore& store) { store.append(std::span(samples).subspan(at, std::min(step, samples.size() - at))); });
    buffer.write_out();
  }
  return buffer.take();
}

// How many chunks of the store are in memory.
inline std::size_t chunks_in_memory(const SampleStore& store) {
  std::size_t held = 0;
  for (std::size_t c = 0; c < store.chunk_count(); ++c) held += store.holds(c) ? 1 : 0;
  return held;
}

}  // namespace veltro::audio
