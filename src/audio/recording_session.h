#pragma once
// The one recording session: the microphone and system-audio sides that feed its capture buffers,
// its journal, and what it gives at Stop. Only the audio host thread makes, changes or ends one.
#include <cstdint>
#include <memory>
#include <optional>

#include "audio/capture.h"
#include "audio/journal.h"
#include "audio/sample_buffer.h"
#include "audio/session_io.h"
#include "base/result.h"
#include "platform/audio_input.h"
#include "platform/screen_capture.h"

namespace veltro::audio {

// The capture callbacks share the buffers, the rate and the flags.
struct RecordingSession {
  std::shared_ptr<SampleBuffer> mic_buffer;
  std::shared_ptr<SampleBuffer> meeting_buffer;
  std::shared_ptr<SystemRate> system_rate;
  SharedFlag paused;
  SharedFlag mic_muted;
  std::unique_ptr<platform::InputStream> mic_stream;
  std::unique_ptr<platform::CaptureStream> system_stream;
  std::uint32_t mic_rate = 0;
  bool has_system_audio = false;
  std::optional<Journal> journal;  // none when it could not be made: the samples then stay in memory

  RecordingSession() = default;
  RecordingSession(RecordingSession&&) = default;
  // Teardown in field order: shared references first, then the microphone stream, then the system stream.
  ~RecordingSession();
};

// Builds and starts a session; everything created so far is released on the first failure.
Result<RecordingSession> start_session(const AudioBackends& backends, std::uint64_t mic_device_index,
                                       bool include_system_audio);

// Takes the session's samples out and turns them into the WAV file: mixed from the journal while the
// file is written, or, without one, as an image in memory.
Result<WavSource> finish(RecordingSession& session);

// The meter levels of both tracks; 0 for a muted microphone and without system audio.
LevelPair measure(RecordingSession& session);

}  // namespace veltro::audio
