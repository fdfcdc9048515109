#pragma once
// The recorder handle the commands hold, and the audio host thread behind it that owns the one
// recording session and serves the handle's requests one at a time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

#include "audio/session_io.h"
#include "base/channel.h"
#include "base/result.h"

namespace veltro::audio {

// A request to the audio host thread. Each carries the sending end of its own reply queue, answered
// exactly once (or dropped unanswered only if the thread dies).
struct HostCmd {
  struct Start {
    std::uint64_t mic_device_index = 0;
    bool include_system_audio = false;
    Sender<Status> reply;
  };
  struct Pause {
    Sender<Status> reply;
  };
  struct Resume {
    Sender<Status> reply;
  };
  struct Stop {
    Sender<Result<WavSource>> reply;
  };
  struct Levels {
    Sender<Result<LevelPair>> reply;
  };
  struct SetMicMuted {
    bool muted = false;
    Sender<Status> reply;
  };
  std::variant<Start, Pause, Resume, Stop, Levels, SetMicMuted> request;
};

// A change of the recording session's state.
enum class SessionChange { started, paused, resumed, stopped };

// Host thread, after the change and before the request that made it is answered. Must not block:
// it hands the news on (to the main thread's queue, say).
using SessionListener = std::function<void(SessionChange)>;

// What the host thread tells about its session without being asked: flags anyone may read, and the
// changes to the one listener.
struct RecorderFlags {
  std::atomic<bool> recording{false};
  std::atomic<bool> paused{false};
  std::mutex listener_lock;  // held while the listener runs, so replacing it waits for that call
  SessionListener listener;
};

// Any thread. Fails with "Audio thread disconnected" when the host thread has ended.
Status send_cmd(const Sender<HostCmd>& cmd_tx, HostCmd cmd);

class Recorder {
 public:
  // Starts the detached thread "veltro-audio-host"; a fatal stop when it cannot be started.
  explicit Recorder(AudioBackends backends);

  // The request pattern: a fresh reply queue per call, blocking without a time limit. Any thread.
  Status start(std::uint64_t mic_device_index, bool include_system_audio) const;
  Status pause() const;
  Status resume() const;
  Status set_mic_muted(bool muted) const;
  Result<LevelPair> levels() const;
  Result<WavSource> stop() const;

  // Any thread. True while a recording session exists; never asks the host thread.
  bool is_recording() const { return flags_->recording.load(); }
  // Any thread. True while the recording session is paused; never asks the host thread.
  bool is_paused() const { return flags_->paused.load(); }

  // Any thread. `listener` hears of every later change (a pause while paused or a resume while
  // running is none) in place of the one before; an empty one hears nothing. Once this returns, the
  // previous listener is not running and is never called again.
  void listen(SessionListener listener) const;

 private:
  Recorder(std::pair<Sender<HostCmd>, Receiver<HostCmd>> channel, std::shared_ptr<RecorderFlags> flags,
           AudioBackends backends);

  Sender<HostCmd> cmd_tx_;
  std::shared_ptr<RecorderFlags> flags_;
};

}  // namespace veltro::audio
