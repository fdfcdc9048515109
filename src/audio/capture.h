#pragma once
// Conversion of what the capture threads deliver into mono samples. Called on the capture threads:
// convert and append only, under the one buffer lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "audio/sample_buffer.h"
#include "platform/audio_input.h"
#include "platform/screen_capture.h"

namespace veltro::audio {

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// Current sample rate of the meeting track, written by the system-audio handler.
class SystemRate {
 public:
  explicit SystemRate(std::uint32_t hz) : hz_(hz) {}
  void store(std::uint32_t hz) {
    std::lock_guard guard(lock_);
    hz_ = hz;
  }
  std::uint32_t load() {
    std::lock_guard guard(lock_);
    return hz_;
  }

 private:
  std::mutex lock_;
  std::uint32_t hz_;
};

struct MicTarget {
  std::shared_ptr<SampleBuffer> buffer;
  SharedFlag paused;
  SharedFlag muted;  // may be null
  std::uint16_t channels = 0;
};

struct MeetingTarget {
  std::shared_ptr<SampleBuffer> buffer;
  std::shared_ptr<SystemRate> rate;
  SharedFlag paused;
};

// Capture thread. Appends one mono value per frame (a short last frame included) unless paused or muted.
void on_mic_data(const MicTarget& target, platform::SampleData data);

// Capture thread. Writes the one "[veltro-audio] stream error: " line; the session carries on.
void on_stream_error(std::string_view text);

// Capture thread. Keeps the meeting rate current (also while paused) and appends mono samples.
void on_system_audio(const MeetingTarget& target, const platform::AudioSampleBuffer& delivery);

}  // namespace veltro::audio
