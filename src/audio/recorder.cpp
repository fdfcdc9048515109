#include "audio/recorder.h"

#include <pthread.h>

#include <thread>
#include <utility>

#include "base/fatal.h"

namespace veltro::audio {

namespace {

// Creates the reply queue, sends the request built around its sender and waits for the one answer.
template <class T, class Build>
Result<T> request(const Sender<HostCmd>& cmd_tx, Build build) {
  auto [reply_tx, reply_rx] = make_channel<Result<T>>();
  if (auto sent = send_cmd(cmd_tx, HostCmd{build(std::move(reply_tx))}); !sent) return fail(sent.error());
  std::optional<Result<T>> outcome = reply_rx.recv();
  if (!outcome) return fail("Audio thread stopped responding");
  return std::move(*outcome);
}

void spawn_host_thread(Receiver<HostCmd> cmd_rx, std::shared_ptr<std::atomic<bool>> flag, AudioBackends backends) {
  try {
    std::thread host([rx = std::move(cmd_rx), flag = std::move(flag), backends = std::move(backends)]() mutable {
      // Linux keeps at most 15 characters of a thread name.
      pthread_setname_np(pthread_self(), std::string("veltro-audio-host").substr(0, 15).c_str());
      audio_host_loop(std::move(rx), std::move(flag), std::move(backends));
    });
    host.detach();
  } catch (const std::system_error&) {
    fatal_stop("spawn veltro-audio-host thread");
  }
}

}  // namespace

AppRecorder::AppRecorder(AudioBackends backends)
    : AppRecorder(make_channel<HostCmd>(), std::make_shared<std::atomic<bool>>(false), std::move(backends)) {}

AppRecorder::AppRecorder(std::pair<Sender<HostCmd>, Receiver<HostCmd>> channel, std::shared_ptr<std::atomic<bool>> flag,
                         AudioBackends backends)
    : cmd_tx_(std::move(channel.first)), recording_flag_(std::move(flag)) {
  spawn_host_thread(std::move(channel.second), recording_flag_, std::move(backends));
}

Status AppRecorder::start(std::uint64_t mic_device_index, bool include_system_audio) const {
  return request<void>(cmd_tx_, [&](Sender<Status> reply) {
    return HostCmd::Start{mic_device_index, include_system_audio, std::move(reply)};
  });
}

Status AppRecorder::pause() const {
  return request<void>(cmd_tx_, [](Sender<Status> reply) { return HostCmd::Pause{std::move(reply)}; });
}

Status AppRecorder::resume() const {
  return request<void>(cmd_tx_, [](Sender<Status> reply) { return HostCmd::Resume{std::move(reply)}; });
}

Status AppRecorder::set_mic_muted(bool muted) const {
  return request<void>(cmd_tx_, [&](Sender<Status> reply) { return HostCmd::SetMicMuted{muted, std::move(reply)}; });
}

Result<LevelPair> AppRecorder::levels() const {
  return request<LevelPair>(cmd_tx_, [](Sender<Result<LevelPair>> reply) { return HostCmd::Levels{std::move(reply)}; });
}

Result<WavBytes> AppRecorder::stop() const {
  return request<WavBytes>(cmd_tx_, [](Sender<Result<WavBytes>> reply) { return HostCmd::Stop{std::move(reply)}; });
}

}  // namespace veltro::audio
