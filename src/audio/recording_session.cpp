#include "audio/recording_session.h"

#include <pthread.h>

#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "audio/capture.h"
#include "audio/journal.h"
#include "audio/journal_mix.h"
#include "audio/levels.h"
#include "audio/mixdown.h"
#include "base/fatal.h"
#include "base/log.h"

namespace veltro::audio {

namespace {

// The microphone side: entry `index` of a freshly built device list, opened in its own configuration
// as a stream feeding `target` through on_mic_data.
Result<platform::InputDevice> select_input_device(platform::AudioInput& input, std::uint64_t index) {
  auto devices = input.input_devices();
  if (!devices) return fail(devices.error());
  if (index >= devices->size())
    return fail("No input device at index " + std::to_string(index) + " (refresh the device list)");
  return std::move((*devices)[index]);
}

Result<std::unique_ptr<platform::InputStream>> build_input_stream_mono(platform::AudioInput& input,
                                                                       const platform::InputDevice& device,
                                                                       const platform::InputConfig& config,
                                                                       MicTarget target) {
  target.channels = config.channels;
  platform::InputCallbacks callbacks{
      [target = std::move(target)](platform::SampleData data) { on_mic_data(target, data); },
      [](std::string_view text) { on_stream_error(text); },
  };
  return input.build_input_stream(device, config, std::move(callbacks));
}

// The meeting side: what the computer plays, captured from the first display's audio into `target`.
Result<std::unique_ptr<platform::CaptureStream>> start_system_audio(platform::ScreenCapture& capture,
                                                                    MeetingTarget target) {
  auto displays = capture.displays();
  if (!displays)
    return fail("Could not access shareable content (grant Screen Recording in System Settings): " + displays.error());
  if (displays->empty()) return fail("No display found for system audio capture");
  auto stream = capture.start_audio_capture(
      displays->front(),
      [target = std::move(target)](const platform::AudioSampleBuffer& buffer) { on_system_audio(target, buffer); });
  if (!stream)
    return fail("Could not start system audio capture (check Screen Recording permission): " + stream.error());
  return std::move(*stream);
}

// The one live recording. Only the host thread creates, changes or destroys it; the capture callbacks
// share the buffers, the rate and the flags.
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
  ~RecordingSession() {
    mic_buffer.reset();
    meeting_buffer.reset();
    system_rate.reset();
    paused.reset();
    mic_muted.reset();
    mic_stream.reset();
    if (system_stream) {
      system_stream->stop();
      system_stream.reset();
    }
  }
};

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// Host thread, before the streams start: the journal the buffers write to. Without one the recording
// runs in memory.
std::optional<Journal> open_journal(RecordingSession& session, std::uint32_t mic_rate, bool include_system_audio) {
  auto root = journal_root();
  auto journal = root ? Journal::create(*root, JournalManifest{mic_rate, include_system_audio, 48000, now_ns()})
                      : Result<Journal>(fail(root.error()));
  if (!journal) {
    write_log_line("[veltro-audio] recording journal unavailable: " + journal.error());
    return std::nullopt;
  }
  session.mic_buffer->keep_on_disk(journal->sink(Track::mic));
  if (include_system_audio)
    session.meeting_buffer->keep_on_disk(
        journal->sink(Track::meeting, [rate = session.system_rate] { return rate->load(); }));
  return std::move(*journal);
}

bool supported(platform::SampleFormat format) {
  return format == platform::SampleFormat::I16 || format == platform::SampleFormat::F32;
}

// Builds and starts a session; everything created so far is released on the first failure.
Result<RecordingSession> start_session(const AudioBackends& backends, std::uint64_t mic_device_index,
                                       bool include_system_audio) {
  RecordingSession session;
  session.mic_buffer = std::make_shared<SampleBuffer>();
  session.meeting_buffer = std::make_shared<SampleBuffer>();
  session.paused = std::make_shared<std::atomic<bool>>(false);
  session.mic_muted = std::make_shared<std::atomic<bool>>(false);

  auto device = select_input_device(*backends.input, mic_device_index);
  if (!device) return fail(device.error());
  auto config = backends.input->default_input_config(*device);
  if (!config) return fail("input config: " + config.error());
  if (!supported(config->format))
    return fail("Unsupported sample format " + std::string(platform::short_name(config->format)) +
                "; try 48 kHz / 16-bit in system audio settings");
  session.mic_rate = config->sample_rate;
  session.system_rate = std::make_shared<SystemRate>(session.mic_rate);
  session.journal = open_journal(session, session.mic_rate, include_system_audio);
  // A recording that never started leaves no journal behind.
  const auto abandon = [&session](std::string text) {
    if (session.journal) (void)session.journal->remove();
    return fail(std::move(text));
  };
  auto stream = build_input_stream_mono(*backends.input, *device, *config,
                                        MicTarget{session.mic_buffer, session.paused, session.mic_muted, 0});
  if (!stream) return abandon(stream.error());
  session.mic_stream = std::move(*stream);
  if (auto played = session.mic_stream->play(); !played) return abandon(played.error());

  if (include_system_audio) {
    session.system_rate->store(48000);
    auto system_stream = start_system_audio(*backends.screen,
                                            MeetingTarget{session.meeting_buffer, session.system_rate, session.paused});
    if (!system_stream) return abandon(system_stream.error());
    session.system_stream = std::move(*system_stream);
    session.has_system_audio = true;
  }
  return session;
}

void note_truncation(const SampleStore& mic, const SampleStore& meeting) {
  if (mic.truncated() || meeting.truncated())
    write_log_line("[veltro-audio] recording reached the longest a WAV file can hold; later audio was not kept");
}

// Takes the session's samples out and turns them into the WAV file's bytes: mixed from the journal
// while the file is written, or, without one, as an image in memory.
Result<WavBytes> finish(RecordingSession& session) {
  SampleStore mic = session.mic_buffer->take();
  SampleStore meeting = session.meeting_buffer->take();
  const std::uint32_t system_rate = session.system_rate->load();
  note_truncation(mic, meeting);
  if (session.journal) {
    auto mix = JournalMix::open(*std::exchange(session.journal, std::nullopt), std::move(mic), std::move(meeting),
                                system_rate);
    if (!mix) return fail(mix.error());
    return std::make_unique<JournalMix>(std::move(*mix));
  }
  auto wav = mix_down(std::move(mic), std::move(meeting), session.mic_rate, system_rate, session.has_system_audio);
  if (!wav) return fail(wav.error());
  return std::make_unique<WavImage>(std::move(*wav));
}

LevelPair measure(RecordingSession& session) {
  const float mic = session.mic_muted->load() ? 0.0f : meter_level(rms_last_window(*session.mic_buffer));
  const float meeting = session.has_system_audio ? meter_level(rms_last_window(*session.meeting_buffer)) : 0.0f;
  return {mic, meeting};
}

class HostLoop {
 public:
  HostLoop(std::shared_ptr<std::atomic<bool>> flag, AudioBackends backends)
      : flag_(std::move(flag)), backends_(std::move(backends)) {}

  void serve(HostCmd::Start& cmd) {
    if (session_) return answer(cmd.reply, fail("Recording already in progress"));
    auto started = start_session(backends_, cmd.mic_device_index, cmd.include_system_audio);
    if (!started) return answer(cmd.reply, fail(started.error()));
    flag_->store(true);
    session_.emplace(std::move(*started));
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
      flag_->store(false);
      return answer(cmd.reply, fail("No active recording"));
    }
    Result<WavBytes> wav = finish(*session_);
    session_.reset();
    flag_->store(false);
    answer(cmd.reply, std::move(wav));
  }

 private:
  // A caller that has gone away no longer wants the outcome; it is dropped silently.
  template <class T, class V>
  static void answer(const Sender<T>& reply, V&& outcome) {
    reply.send(T(std::forward<V>(outcome)));
  }

  void set_flag(const Sender<Status>& reply, SharedFlag RecordingSession::*flag, bool value) {
    if (!session_) return answer(reply, fail("No active recording"));
    ((*session_).*flag)->store(value);
    answer(reply, Status{});
  }

  std::shared_ptr<std::atomic<bool>> flag_;
  AudioBackends backends_;
  std::optional<RecordingSession> session_;
};

}  // namespace

Status send_cmd(const Sender<HostCmd>& cmd_tx, HostCmd cmd) {
  if (!cmd_tx.send(std::move(cmd))) return fail("Audio thread disconnected");
  return {};
}

void audio_host_loop(Receiver<HostCmd> cmd_rx, std::shared_ptr<std::atomic<bool>> recording_flag,
                     AudioBackends backends) {
  HostLoop loop(std::move(recording_flag), std::move(backends));
  while (std::optional<HostCmd> cmd = cmd_rx.recv()) {
    std::visit([&](auto& request) { loop.serve(request); }, cmd->request);
  }
}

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
