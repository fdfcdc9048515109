/*
 * Opens the capture streams, connects them to shared sample buffers, and turns what the buffers
 * hold into WAV data when recording ends. start_session creates the buffers and flags first, then
 * the optional journal, then the streams, because a stream's callbacks may append as soon as it
 * runs. Samples flow from the callbacks into the buffers, and with a journal the buffers also
 * write them to disk. measure reads the buffers while recording goes on, and finish empties them
 * and picks the journal or the in-memory path.
 */
#include "audio/recording_session.h"

#include <chrono>
#include <string>
#include <utility>

#include "audio/journal_mix.h"
#include "audio/levels.h"
#include "audio/mixdown.h"
#include "base/log.h"

namespace veltro::audio {
namespace {

// The microphone side: entry `index` of a freshly built device list, opened in its own configuration
// as a stream feeding `target` through on_mic_data.
Result<platform::InputDevice> select_input_device(platform::AudioInput& input, std::uint64_t index) {
  auto devices = input.input_devices();
  if (!devices) return fail(devices.error());
  // The index counts into the list built just above: with three devices, 0 to 2 pass and 3 fails
  // here. An empty list fails for every index.
  if (index >= devices->size())
    return fail("No input device at index " + std::to_string(index) + " (refresh the device list)");
  return std::move((*devices)[index]);
}

Result<std::unique_ptr<platform::InputStream>> build_input_stream_mono(platform::AudioInput& input,
                                                                       const platform::InputDevice& device,
                                                                       const platform::InputConfig& config,
                                                                       MicTarget target) {
  // start_session passes 0 channels, since the count belongs to the opened configuration. It must
  // be filled in before the target moves into the callback, which keeps its own copy.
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

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// Host thread, before the streams start: the journal the buffers write to. Without one the recording
// runs in memory.
std::optional<Journal> open_journal(RecordingSession& session, std::uint32_t mic_rate, bool include_system_audio) {
  auto root = journal_root();
  auto journal = root ? Journal::create(*root, JournalManifest{mic_rate, include_system_audio,
                                                               platform::capture_audio_rate, now_ns()})
                      : Result<Journal>(fail(root.error()));
  if (!journal) {
    write_log_line("[veltro-audio] recording journal unavailable: " + journal.error());
    return std::nullopt;
  }
  session.mic_buffer->keep_on_disk(journal->sink(Track::mic));
  // The sink gets a function instead of a number because the shared rate still holds the
  // microphone's rate here; start_session stores the capture rate later. The lambda owns a
  // reference to the rate, so it stays readable for as long as the sink keeps the lambda.
  if (include_system_audio)
    session.meeting_buffer->keep_on_disk(
        journal->sink(Track::meeting, [rate = session.system_rate] { return rate->load(); }));
  return std::move(*journal);
}

bool supported(platform::SampleFormat format) {
  return format == platform::SampleFormat::I16 || format == platform::SampleFormat::F32;
}

// Call this after take() and before the stores move on: the truncated flag travels with the
// samples, and a moved-from store reports false. At 48 kHz the limit of 2,147,483,629 samples is
// about 12.4 hours.
void note_truncation(const SampleStore& mic, const SampleStore& meeting) {
  if (mic.truncated() || meeting.truncated())
    write_log_line("[veltro-audio] recording reached the longest a WAV file can hold; later audio was not kept");
}

}  // namespace

// The resets drop only the session's own references. The callbacks share the same objects, so a
// buffer lasts until its stream lets go of them too.
RecordingSession::~RecordingSession() {
  mic_buffer.reset();
  meeting_buffer.reset();
  system_rate.reset();
  paused.reset();
  mic_muted.reset();
  mic_stream.reset();
  // Null without system audio, after a failed start, and in a session that has been moved from.
  if (system_stream) {
    system_stream->stop();
    system_stream.reset();
  }
}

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
  // Starts at the microphone's rate, so the value is usable even when no system audio is captured.
  session.system_rate = std::make_shared<SystemRate>(session.mic_rate);
  session.journal = open_journal(session, session.mic_rate, include_system_audio);
  // A recording that never started leaves no journal behind.
  const auto abandon = [&session](std::string text) {
    // Failures before the journal exists return directly; from here on they go through abandon. A
    // failed removal is ignored so that the caller sees the error that stopped the start.
    // Destroying the local session then ends any stream already running.
    if (session.journal) (void)session.journal->remove();
    return fail(std::move(text));
  };
  auto stream = build_input_stream_mono(*backends.input, *device, *config,
                                        MicTarget{session.mic_buffer, session.paused, session.mic_muted, 0});
  if (!stream) return abandon(stream.error());
  session.mic_stream = std::move(*stream);
  if (auto played = session.mic_stream->play(); !played) return abandon(played.error());

  if (include_system_audio) {
    // Stored before capture starts, because the callback shares this rate and may run at once.
    session.system_rate->store(platform::capture_audio_rate);
    auto system_stream = start_system_audio(*backends.screen,
                                            MeetingTarget{session.meeting_buffer, session.system_rate, session.paused});
    if (!system_stream) return abandon(system_stream.error());
    session.system_stream = std::move(*system_stream);
    session.has_system_audio = true;
  }
  return session;
}

Result<WavSource> finish(RecordingSession& session) {
  // Taking the samples also writes the rest of them to the journal's sinks and releases those, so
  // both takes must come before the journal is opened for mixing.
  SampleStore mic = session.mic_buffer->take();
  SampleStore meeting = session.meeting_buffer->take();
  const std::uint32_t system_rate = session.system_rate->load();
  note_truncation(mic, meeting);
  if (session.journal) {
    // The stores may lack chunks that are already on disk. In a track of 100,000 samples, the
    // first chunk of 65,536 can be given back once 73,536 are stored (8,000 recent ones stay), so
    // the mix needs the journal as well. The exchange leaves the session without a journal even if
    // opening fails.
    auto mix = JournalMix::open(*std::exchange(session.journal, std::nullopt), std::move(mic), std::move(meeting),
                                system_rate);
    if (!mix) return fail(mix.error());
    return std::make_unique<JournalMix>(std::move(*mix));
  }
  // Without a journal the buffers had no sink and gave no chunks back, so both stores are complete
  // in memory.
  auto wav = mix_down(std::move(mic), std::move(meeting), session.mic_rate, system_rate, session.has_system_audio);
  if (!wav) return fail(wav.error());
  return std::make_unique<WavImage>(std::move(*wav));
}

LevelPair measure(RecordingSession& session) {
  // The mute flag is checked first, so a muted microphone shows 0 whatever its buffer last
  // received.
  const float mic = session.mic_muted->load() ? 0.0f : meter_level(rms_last_window(*session.mic_buffer));
  const float meeting = session.has_system_audio ? meter_level(rms_last_window(*session.meeting_buffer)) : 0.0f;
  return {mic, meeting};
}

}  // namespace veltro::audio
