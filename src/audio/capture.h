#pragma once
// Conversion of what the capture threads deliver into mono samples. Called on the capture threads:
// convert and append only, under the one buffer lock. A call marked callback-safe may be made inside
// a capture callback: it waits for nothing but a lock that is only ever held briefly.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "audio/sample_buffer.h"
#include "platform/audio_input.h"
#include "platform/screen_capture.h"

namespace veltro::audio {

// Any thread, callback-safe: loaded and stored without a lock.
using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// Current sample rate of the meeting track, written by the system-audio handler.
class SystemRate {
 public:
  explicit SystemRate(std::uint32_t hz) : hz_(hz) {}
  // Any thread, callback-safe.
  void store(std::uint32_t hz) {
    std::lock_guard guard(lock_);
    hz_ = hz;
  }
  // Any thread, callback-safe.
  std::uint32_t load() {
    std::lock_guard guard(lock_);
    return hz_;
  }

 private:
  std::mutex lock_;
  std::uint32_t hz_;
};

// What a microphone callback feeds. Its buffer's with_lock is callback-safe; nothing else of the
// buffer is.
struct MicTarget {
  std::shared_ptr<SampleBuffer> buffer;
  SharedFlag paused;
  SharedFlag muted;  // may be null
  std::uint16_t channels = 0;
};

// What a system-audio callback feeds, as for MicTarget.
struct MeetingTarget {
  std::shared_ptr<SampleBuffer> buffer;
  std::shared_ptr<SystemRate> rate;
  SharedFlag paused;
};

// Capture thread, callback-safe. Appends one mono value per frame (a short last frame included) unless paused or muted.
void on_mic_data(const MicTarget& target, platform::SampleData data);

// Capture thread, callback-safe. Writes the one "[veltro-audio] stream error: " line; the session
// carries on.
void on_stream_error(std::string_view text);

// Capture thread, callback-safe. Keeps the meeting rate current (also while paused) and appends mono samples.
void on_system_audio(const MeetingTarget& target, const platform::AudioSampleBuffer& delivery);

}  // namespace veltro::audio
