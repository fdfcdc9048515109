#pragma once
// The recorder handle: requests to the audio host thread, which owns the one recording session
// (audio/recording_session.h).
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "audio/mixdown.h"
#include "audio/recording_session.h"
#include "base/channel.h"
#include "base/result.h"

namespace veltro::audio {

class AppRecorder {
 public:
  // Starts the detached thread "veltro-audio-host"; a fatal stop when it cannot be started.
  explicit AppRecorder(AudioBackends backends);

  // The request pattern: a fresh reply queue per call, blocking without a time limit. Any thread.
  Status start(std::uint64_t mic_device_index, bool include_system_audio) const;
  Status pause() const;
  Status resume() const;
  Status set_mic_muted(bool muted) const;
  Result<LevelPair> levels() const;
  Result<WavBytes> stop() const;

  // Any thread. True while a recording session exists; never asks the host thread.
  bool is_recording() const { return recording_flag_->load(); }

 private:
  AppRecorder(std::pair<Sender<HostCmd>, Receiver<HostCmd>> channel, std::shared_ptr<std::atomic<bool>> flag,
              AudioBackends backends);

  Sender<HostCmd> cmd_tx_;
  std::shared_ptr<std::atomic<bool>> recording_flag_;
};

}  // namespace veltro::audio
