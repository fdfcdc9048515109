#include "audio/levels.h"

#include <algorithm>
#include <cmath>

namespace veltro::audio {

namespace {
constexpr std::size_t window_samples = SampleBuffer::recent_samples;
}

float rms_last_window(SampleBuffer& buffer) {
  return buffer.with_lock([](const SampleStore& store) {
    const std::size_t n = store.size();
    if (n == 0) return 0.0f;
    const std::size_t w = std::min(n, window_samples);
    float sum = 0.0f;
    for (std::size_t i = n - w; i < n; ++i) sum += store[i] * store[i];
    return std::sqrt(sum / static_cast<float>(w));
  });
}

// fmin is IEEE minNum: a NaN product reads as full scale.
float meter_level(float rms) { return std::fmin(6.0f * rms, 1.0f); }

}  // namespace veltro::audio
