#include "audio/recorder.h"

#include <pthread.h>

#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "audio/recording_session.h"
#include "base/fatal.h"

namespace veltro::audio {
namespace {

// The host thread is "veltro-audio-host". Linux keeps at most 15 bytes of a thread name, so the name
// set is its first 15: the bytes ps, top and debuggers have always shown for the thread.
constexpr char host_thread_system_name[] = "veltro-audio-ho";
// sizeof counts the terminating zero: 15 characters give exactly 16. pthread_setname_np refuses a
// longer name on Linux, and the thread would keep the name it inherited.
static_assert(sizeof host_thread_system_name <= 16, "at most 15 bytes and the terminating zero");

class HostLoop {
 public:
  HostLoop(std::shared_ptr<RecorderFlags> flags, AudioBackends backends)
      : flags_(std::move(flags)), backends_(std::move(backends)) {}

  void serve(HostCmd::Start& cmd) {
    if (session_) return answer(cmd.reply, fail("Recording already in progress"));
    auto started = start_session(backends_, cmd.mic_device_index, cmd.include_system_audio);
    if (!started) return answer(cmd.reply, fail(started.error()));
    flags_->recording.store(true);
    session_.emplace(std::move(*started));
    tell(SessionChange::started);
    answer(cmd.reply, Status{});
  }
  void serve(HostCmd::Pause& cmd) { set_flag(cmd.reply, &RecordingSession::paused, true); }
  void serve(HostCmd::Resume& cmd) { set_flag(cmd.reply, &RecordingSession::paused, false); }
  void serve(HostCmd::SetMicMuted& cmd) { set_flag(cmd.reply, &RecordingSession::mic_muted, cmd.muted); }
  void serve(HostCmd::Levels& cmd) {
    if (!session_) return answer(cmd.reply, fail("No active recording"));
    answer(cmd.reply, Result<LevelPair>(measure(*session_)));
  }
  void serve(HostCmd::Stop& cmd) {
    if (!session_) {
      flags_->recording.store(false);
      return answer(cmd.reply, fail("No active recording"));
    }
    Result<WavSource> wav = finish(*session_);
    session_.reset();
    flags_->paused.store(false);
    flags_->recording.store(false);
    tell(SessionChange::stopped);
    answer(cmd.reply, std::move(wav));
  }

 private:
  // A caller that has gone away no longer wants the outcome; it is dropped silently.
  template <class T, class V>
  static void answer(const Sender<T>& reply, V&& outcome) {
    reply.send(T(std::forward<V>(outcome)));
  }

  void tell(SessionChange change) {
    std::lock_guard guard(flags_->listener_lock);
    if (flags_->listener) flags_->listener(change);
  }

  // A change of `paused` is also shown in the recorder's flags and told.
  void set_flag(const Sender<Status>& reply, SharedFlag RecordingSession::*flag, bool value) {
    if (!session_) return answer(reply, fail("No active recording"));
    ((*session_).*flag)->store(value);
    if (flag == &RecordingSession::paused && flags_->paused.exchange(value) != value)
      tell(value ? SessionChange::paused : SessionChange::resumed);
    answer(reply, Status{});
  }

  std::shared_ptr<RecorderFlags> flags_;
  AudioBackends backends_;
  // Declared last, hence destroyed first: a session still open when the loop ends is torn down
  // while backends_ still holds the services its streams came from.
  std::optional<RecordingSession> session_;
};

// Body of the audio host thread: serves requests one at a time until every sender is gone. Keeps
// the flags true while a session exists and while it is paused.
void host_loop(Receiver<HostCmd> cmd_rx, std::shared_ptr<RecorderFlags> flags, AudioBackends backends) {
  HostLoop loop(std::move(flags), std::move(backends));
  while (std::optional<HostCmd> cmd = cmd_rx.recv()) {
    std::visit([&](auto& request) { loop.serve(request); }, cmd->request);
  }
}

// Creates the reply queue, sends the request built around its sender and waits for the one answer.
template <class T, class Build>
Result<T> request(const Sender<HostCmd>& cmd_tx, Build build) {
  return call_and_wait<T>([&cmd_tx](auto make_request) { return send_cmd(cmd_tx, HostCmd{make_request()}); },
                          std::move(build), "Audio thread stopped responding");
}

void spawn_host_thread(Receiver<HostCmd> cmd_rx, std::shared_ptr<RecorderFlags> flags, AudioBackends backends) {
  try {
    std::thread host([rx = std::move(cmd_rx), flags = std::move(flags), backends = std::move(backends)]() mutable {
      pthread_setname_np(pthread_self(), host_thread_system_name);
      host_loop(std::move(rx), std::move(flags), std::move(backends));
    });
    host.detach();
  } catch (const std::system_error&) {
    fatal_stop("spawn veltro-audio-host thread");
  }
}

}  // namespace

Status send_cmd(const Sender<HostCmd>& cmd_tx, HostCmd cmd) {
  if (!cmd_tx.send(std::move(cmd))) return fail("Audio thread disconnected");
  return {};
}

Recorder::Recorder(AudioBackends backends)
    : Recorder(make_channel<HostCmd>(), std::make_shared<RecorderFlags>(), std::move(backends)) {}

Recorder::Recorder(std::pair<Sender<HostCmd>, Receiver<HostCmd>> channel, std::shared_ptr<RecorderFlags> flags,
                   AudioBackends backends)
    : cmd_tx_(std::move(channel.first)), flags_(std::move(flags)) {
  spawn_host_thread(std::move(channel.second), flags_, std::move(backends));
}

void Recorder::listen(SessionListener listener) const {
  std::lock_guard guard(flags_->listener_lock);
  flags_->listener = std::move(listener);
}

Status Recorder::start(std::uint64_t mic_device_index, bool include_system_audio) const {
  return request<void>(cmd_tx_, [&](Sender<Status> reply) {
    return HostCmd::Start{mic_device_index, include_system_audio, std::move(reply)};
  });
}

Status Recorder::pause() const {
  return request<void>(cmd_tx_, [](Sender<Status> reply) { return HostCmd::Pause{std::move(reply)}; });
}

Status Recorder::resume() const {
  return request<void>(cmd_tx_, [](Sender<Status> reply) { return HostCmd::Resume{std::move(reply)}; });
}

Status Recorder::set_mic_muted(bool muted) const {
  return request<void>(cmd_tx_, [&](Sender<Status> reply) { return HostCmd::SetMicMuted{muted, std::move(reply)}; });
}

Result<LevelPair> Recorder::levels() const {
  return request<LevelPair>(cmd_tx_, [](Sender<Result<LevelPair>> reply) { return HostCmd::Levels{std::move(reply)}; });
}

Result<WavSource> Recorder::stop() const {
  return request<WavSource>(cmd_tx_, [](Sender<Result<WavSource>> reply) { return HostCmd::Stop{std::move(reply)}; });
}

}  // namespace veltro::audio
