// Recording end to end through the command table with the real backends, against a private server of
// each kind: what the microphone hears comes out of the WAV file.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_app.h"
#include "eventually.h"
#include "file_contents.h"
#include "scoped_env.h"
#include "sound_daemon.h"
#include "temp_state_dir.h"

namespace veltro {
namespace {

using fakes::eventually;

using namespace std::chrono_literals;
using testing::ServerKind;
using testing::SoundDaemon;

// Compared as exact text, so the order of the keys counts as well as their values.
constexpr auto no_recording = R"({"mic_in_use":false,"is_recording":false})";

// Gives an empty path when the text does not parse or has no string under "path", as when a failed
// stop left only an empty answer. The result is a copy because the view points into the parser's
// memory, which ends with this function.
std::string path_of(const std::string& recording_file_json) {
  simdjson::dom::parser parser;
  std::string_view path;
  if (parser.parse(recording_file_json)["path"].get(path) != simdjson::SUCCESS) return {};
  return std::string(path);
}

// A constant signal of amplitude a/32767 reads min(6 * a / 32767, 1) on the meter.
float meter_of_constant(int amplitude) { return std::min(6.0f * amplitude / 32767.0f, 1.0f); }

// Each test calls start() with its own script before anything else: until then there is neither a
// server nor an app to call.
class Recording : public ::testing::TestWithParam<ServerKind> {
 protected:
  // The app is made last, once the server answers and both PULSE_SERVER, set by
  // SoundDaemon::start, and TMPDIR are in the environment.
  void start(const std::string& script) {
    auto started = SoundDaemon::start(GetParam(), script);
    ASSERT_TRUE(started) << started.error();
    daemon = std::move(*started);
    tmpdir.emplace("TMPDIR", daemon->dir().string());
    app = std::make_unique<cli::CliApp>();
  }

  // Ends the app while its server and directories still exist. It also runs when start() gave up
  // early, where resetting the empty pointer does nothing.
  void TearDown() override { app.reset(); }

  fakes::TempStateDir state;

  // For commands that must succeed. A failure is recorded but does not end the test, which goes on
  // with an empty string.
  std::string ok(std::string_view name, std::string_view args = "{}") {
    auto answer = app->call(name, args);
    EXPECT_TRUE(answer) << name << ": " << answer.error();
    return answer.value_or("");
  }

  // The counterpart of ok() for commands that must be refused: returns the error text, or an empty
  // string after recording the failure if the command succeeded.
  std::string error(std::string_view name, std::string_view args = "{}") {
    auto answer = app->call(name, args);
    EXPECT_FALSE(answer) << name << " answered " << *answer;
    return answer ? "" : answer.error();
  }

  // Plays `samples` into the microphone's feed and returns once the recorder has heard them all: they end
  // in a stretch of the constant amplitude `tail`, which the meter shows before the silence after it.
  template <class T>
  void feed_mic(const std::string& sink, int channels, const std::vector<T>& samples, int tail) {
    // play() blocks until pacat has finished, so it runs on its own thread while this one watches
    // the meter for the tail. With a tail of 500 the meter has to read 6 * 500 / 32767, about
    // 0.0916.
    auto playing = std::async(std::launch::async, [&] { return daemon->play(sink, channels, samples); });
    EXPECT_TRUE(mic_level_reaches(meter_of_constant(tail)));
    EXPECT_TRUE(playing.get());
    // The meter also reads zero before anything is played, so this wait means "all heard" only
    // because the tail was seen first.
    EXPECT_TRUE(mic_level_reaches(0.0f));
  }

  // Waits until the microphone meter shows `level`, the reading of the newest samples fed.
  bool mic_level_reaches(float level) {
    // One step of amplitude moves the meter by 6 / 32767, about 0.00018, so the tolerance of
    // 0.0001 does not accept a neighbouring amplitude. A failed call or a missing "mic" counts as
    // not there yet.
    return eventually([&] {
      auto answer = app->call("audio_input_levels", "{}");
      simdjson::dom::parser parser;
      double mic = -1;
      return answer && parser.parse(*answer)["mic"].get(mic) == simdjson::SUCCESS && std::abs(mic - level) < 1e-4;
    });
  }

  // Members are destroyed in reverse order, so the server outlives the app, which is its client.
  std::unique_ptr<SoundDaemon> daemon;
  std::optional<fakes::ScopedEnv> tmpdir;  // the recordings go to the daemon's directory
  std::unique_ptr<cli::CliApp> app;
};

// Within half of full scale, where a server's float scale (1/32768) and ours (1/32767) agree to the
// sample: a server that keeps the microphone in float (PipeWire) hands the recorder floats.
TEST_P(Recording, MonoMicrophoneIsRecordedSampleForSample) {
  start(testing::standard_script);
  ok("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})");
  std::vector<std::int16_t> played(24000);
  // The values run from -16383 to 16383. The unsigned subtraction wraps below zero and the cast
  // brings it back: i = 1 gives 7919 - 16383 = -8464.
  for (std::size_t i = 0; i < played.size(); ++i) played[i] = static_cast<std::int16_t>((i * 7919) % 32767 - 16383);
  // A quarter of a second at 48 kHz, to give the polling in feed_mic time to catch the tail on the
  // meter.
  std::fill(played.end() - 12000, played.end(), std::int16_t{500});
  feed_mic("mic_feed", 1, played, 500);
  const std::string file = ok("audio_stop_recording");
  const auto samples = fakes::wav_file_samples(path_of(file));
  // The reported size must match the samples read back: 44 bytes of header and two for each mono
  // sample.
  EXPECT_TRUE(file.ends_with(R"(,"size":)" + std::to_string(44 + 2 * samples.size()) + "}")) << file;
  EXPECT_TRUE(testing::heard_amid_silence(samples, played)) << samples.size();
  EXPECT_EQ(ok("call_detection_snapshot"), no_recording);
}

TEST_P(Recording, StereoFloatMicrophoneIsMixedToMono) {
  // The script sets no default source. Index 0 still finds the remapped source, since the monitors
  // of the two sinks are not listed as input devices.
  start(
      "load-module module-null-sink sink_name=speakers rate=48000 norewinds=1\n"
      "load-module module-null-sink sink_name=stereo_feed rate=48000 format=float32le channels=2 norewinds=1\n"
      "load-module module-remap-source source_name=stereo master=stereo_feed.monitor channels=2\n"
      "set-default-sink speakers\n");
  ok("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})");
  std::vector<float> frames;
  std::vector<std::int16_t> expected;
  for (int i = 0; i < 20000; ++i) {
    // Even sums, so that the mean is exact; the last 12000 frames a constant 1000.
    const bool tail = i >= 8000;
    // Frame 0 is -10000 and -2000, mean -6000; frame 1 is -9926 and 2000, mean -3963. The channels
    // differ, so taking just one of them would not pass.
    const int left = tail ? 1000 : ((i * 37) % 10000 - 5000) * 2, right = tail ? 1000 : (i % 2 ? 2000 : -2000);
    frames.push_back(left / 32767.0f);
    frames.push_back(right / 32767.0f);
    expected.push_back(static_cast<std::int16_t>((left + right) / 2));
  }
  feed_mic("stereo_feed", 2, frames, 1000);
  const auto samples = fakes::wav_file_samples(path_of(ok("audio_stop_recording")));
  EXPECT_TRUE(testing::heard_amid_silence(samples, expected)) << samples.size();
}

TEST_P(Recording, SystemAudioPlayedIntoTheDefaultSinkIsRecorded) {
  start(testing::standard_script);
  ok("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":true})");
  // A quarter of a second: 12000 frames of two channels. At half of full scale the meter is well
  // past its cap of 1.0, which the wait below looks for.
  ASSERT_TRUE(daemon->play("speakers", 2, std::vector<float>(48000 / 4 * 2, 0.5f)));
  ASSERT_TRUE(
      eventually([&] { return app->call("audio_input_levels", "{}").value_or("").ends_with(R"("meeting":1.0})"); }));
  const auto samples = fakes::wav_file_samples(path_of(ok("audio_stop_recording")));
  // Asks for a tenth of a second of clearly loud samples out of the quarter played, not for a
  // sample-exact match.
  EXPECT_GE(std::count_if(samples.begin(), samples.end(), [](std::int16_t s) { return s > 4000; }), 4800);
}

TEST_P(Recording, LosingTheMicrophoneLogsOnceAndKeepsWhatWasCaptured) {
  start(testing::standard_script);
  ok("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})");
  const std::vector<std::int16_t> played(12000, 700);
  feed_mic("mic_feed", 1, played, 700);
  ::testing::internal::CaptureStderr();
  // Takes away the source the recorder is reading, while the sink that feeds it stays loaded.
  ASSERT_TRUE(daemon->pactl("unload-module module-remap-source"));
  // A fixed wait rather than polling for the message, so that a repeated message would also be
  // captured and fail the exact comparison.
  std::this_thread::sleep_for(500ms);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged, "[veltro-audio] stream error: the recording device is no longer available\n");
  // Losing the device does not end the recording: it stays open until it is stopped, and the stop
  // still writes the file.
  EXPECT_EQ(ok("call_detection_snapshot"), R"({"mic_in_use":false,"is_recording":true})");
  const auto samples = fakes::wav_file_samples(path_of(ok("audio_stop_recording")));
  EXPECT_TRUE(testing::heard_amid_silence(samples, played)) << samples.size();
}

TEST_P(Recording, CallDetectionSeesOtherClientsButNotItsOwnRecording) {
  start(testing::standard_script);
  const std::string other = R"({"mic_in_use":true,"is_recording":false})";
  const std::string ours = R"({"mic_in_use":false,"is_recording":true})";
  EXPECT_EQ(ok("call_detection_snapshot"), no_recording);
  {
    // Another client reading the same source. The child is stopped when this block ends.
    auto parec = testing::spawn({"parec", "-d", "mic", "--raw"}, {}, "/dev/null");
    ASSERT_TRUE(parec) << parec.error();
    // Polled because spawn returns before parec has opened its stream on the server.
    EXPECT_TRUE(eventually([&] { return ok("call_detection_snapshot") == other; }));
    ok("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})");
    // While our own recording runs, mic_in_use stays false even though parec is still reading the
    // microphone.
    EXPECT_EQ(ok("call_detection_snapshot"), ours);
  }
  EXPECT_EQ(ok("call_detection_snapshot"), ours);
  ok("audio_pause_recording");
  EXPECT_EQ(ok("call_detection_snapshot"), ours);
  (void)app->call("audio_stop_recording", "{}");  // a file of silence, or none if nothing came yet
  EXPECT_TRUE(eventually([&] { return ok("call_detection_snapshot") == no_recording; }));
}

TEST_P(Recording, OnlyMonitorsMeansNoInputDevice) {
  // The sink's monitor is the only source here, and it must not be offered as a microphone.
  start("load-module module-null-sink sink_name=speakers norewinds=1\n");
  EXPECT_EQ(ok("audio_list_input_devices"), "[]");
  EXPECT_EQ(error("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})"),
            "No input device at index 0 (refresh the device list)");
  EXPECT_EQ(ok("call_detection_snapshot"), no_recording);
}

TEST_P(Recording, SystemAudioWithoutDefaultSinkLeavesNoMicrophoneOpen) {
  start(testing::pipe_microphone);
  EXPECT_EQ(error("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":true})"),
            "No display found for system audio capture");
  // The fallback "?" keeps a failed query from passing as an empty list.
  EXPECT_EQ(daemon->pactl("list short source-outputs").value_or("?"), "");
  EXPECT_EQ(ok("call_detection_snapshot"), no_recording);
}

INSTANTIATE_TEST_SUITE_P(Servers, Recording, ::testing::ValuesIn(testing::every_server),
                         [](const auto& info) { return testing::server_name(info.param); });

}  // namespace
}  // namespace veltro
