#pragma once
// Conversion of what the capture threads deliver into mono samples. Called on the capture threads:
// the sample handlers convert and append only, under the one buffer lock; the error handler logs. A
// call marked callback-safe may be made inside a capture callback: it waits for nothing but a lock
// that is only ever held briefly.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "audio/sample_buffer.h"
#include "platform/audio_input.h"
#include "platform/screen_capture.h"

namespace veltro::audio {

// Any thread, callback-safe: loaded and stored without a lock.
using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// Current sample rate of the meeting track, written by the system-audio handler. Any thread,
// callback-safe: loaded and stored without a lock.
using SystemRate = std::atomic<std::uint32_t>;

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

// Capture thread, from the error callback. Not callback-safe: it writes the one "[veltro-audio]
// stream error: " line, also to the log file, so it may wait for the disk while deliveries sharing
// the thread wait with it. A stream reports its failure at most once. The session carries on.
void on_stream_error(std::string_view text);

// Capture thread, callback-safe. Keeps the meeting rate current (also while paused) and appends mono samples.
void on_system_audio(const MeetingTarget& target, const platform::AudioSampleBuffer& delivery);

}  // namespace veltro::audio
