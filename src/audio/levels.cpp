#include "audio/levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace veltro::audio {

namespace {
constexpr std::size_t window_samples = SampleBuffer::recent_samples;
}

float rms_last_window(SampleBuffer& buffer) {
  // Copied out under the lock, which the capture callback waits for, and summed after it.
  std::array<float, window_samples> window;
  const std::span<float> samples = buffer.with_lock([&](const SampleStore& store) {
    const std::size_t n = store.size();
    const std::span<float> last = std::span(window).first(std::min(n, window_samples));
    store.copy_to(n - last.size(), last);
    return last;
  });
  if (samples.empty()) return 0.0f;
  float sum = 0.0f;
  for (const float sample : samples) sum += sample * sample;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

// fmin is IEEE minNum: a NaN product reads as full scale.
float meter_level(float rms) { return std::fmin(6.0f * rms, 1.0f); }

}  // namespace veltro::audio
