// Recording end to end through the command table with the real backends, against a private daemon:
// what goes into the FIFO microphone comes out of the WAV file.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_app.h"
#include "sound_daemon.h"
#include "temp_state_dir.h"

namespace veltro {
namespace {

using namespace std::chrono_literals;
using testing::SoundDaemon;

constexpr auto no_recording = R"({"mic_in_use":false,"is_recording":false})";

template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The 16-bit samples of a WAV file written by the recorder (44-byte header).
std::vector<std::int16_t> wav_samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44) return {};
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

std::string path_of(const std::string& recording_file_json) {
  simdjson::dom::parser parser;
  std::string_view path;
  if (parser.parse(recording_file_json)["path"].get(path) != simdjson::SUCCESS) return {};
  return std::string(path);
}

class Recording : public ::testing::Test {
 protected:
  void start(const std::string& script) {
    auto started = SoundDaemon::start(script);
    ASSERT_TRUE(started) << started.error();
    daemon = std::move(*started);
    setenv("TMPDIR", daemon->dir().c_str(), 1);
    app = std::make_unique<cli::CliApp>();
  }

  void TearDown() override {
    app.reset();
    unsetenv("TMPDIR");
  }

  fakes::TempStateDir state;

  std::string ok(std::string_view name, std::string_view args = "{}") {
    auto answer = app->call(name, args);
    EXPECT_TRUE(answer) << name << ": " << answer.error();
    return answer.value_or("");
  }

  std::string error(std::string_view name, std::string_view args = "{}") {
    auto answer = app->call(name, args);
    EXPECT_FALSE(answer) << name << " answered " << *answer;
    return answer ? "" : answer.error();
  }

  template <class T>
  void feed(const std::string& fifo, const std::vector<T>& samples) {
    ASSERT_TRUE(testing::write_fifo(daemon->dir() / fifo, samples.data(), samples.size() * sizeof(T)));
  }

  // Waits until the microphone meter shows `level`, the reading of the newest samples fed.
  bool mic_level_reaches(float level) {
    return eventually([&] {
      auto answer = app->call("audio_input_levels", "{}");
      simdjson::dom::parser parser;
      double mic = -1;
      return answer && parser.parse(*answer)["mic"].get(mic) == simdjson::SUCCESS && std::abs(mic - level) < 1e-4;
    });
  }

  std::unique_ptr<SoundDaemon> daemon;
  std::unique_ptr<cli::CliApp> app;
};

// A constant signal of amplitude a/32767 reads min(6 * a / 32767, 1) on the meter.
float meter_of_constant(int amplitude) { return std::min(6.0f * amplitude / 32767.0f, 1.0f); }

TEST_F(Recording, MonoS16MicrophoneIsRecordedSampleForSample) {
  start(testing::standard_script);
  ok("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})");
  std::vector<std::int16_t> written(24000);
  for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<std::int16_t>((i * 7919) % 65535 - 32767);
  std::fill(written.end() - 8000, written.end(), std::int16_t{500});
  feed("mic.fifo", written);
  ASSERT_TRUE(mic_level_reaches(meter_of_constant(500)));
  const std::string file = ok("audio_stop_recording");
  EXPECT_EQ(file.find(R"(,"size":48044})"), file.size() - 14) << file;
  EXPECT_EQ(wav_samples(path_of(file)), written);
  EXPECT_EQ(ok("call_detection_snapshot"), no_recording);
}

TEST_F(Recording, StereoFloatMicrophoneIsMixedToMono) {
  start("load-module module-null-sink sink_name=speakers rate=48000 norewinds=1\n"
        "load-module module-pipe-source source_name=stereo file={dir}/stereo.fifo format=float32le rate=48000 "
        "channels=2\n");
  ok("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})");
  std::vector<float> frames;
  std::vector<std::int16_t> expected;
  for (int i = 0; i < 8000; ++i) {
    const int left = ((i * 37) % 10000 - 5000) * 2, right = (i % 2 ? 2000 : -2000);  // even sum: exact mean
    frames.push_back(left / 32767.0f);
    frames.push_back(right / 32767.0f);
    expected.push_back(static_cast<std::int16_t>((left + right) / 2));
  }
  feed("stereo.fifo", frames);
  ASSERT_TRUE(eventually([&] { return app->call("audio_input_levels", "{}").value_or("") != R"({"mic":0.0,"meeting":0.0})"; }));
  std::this_thread::sleep_for(200ms);  // the rest of the 8000 frames, well inside one delivery period
  const auto samples = wav_samples(path_of(ok("audio_stop_recording")));
  EXPECT_EQ(samples, expected);
}

TEST_F(Recording, SystemAudioPlayedIntoTheDefaultSinkIsRecorded) {
  start(testing::standard_script);
  ok("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":true})");
  feed("mic.fifo", std::vector<std::int16_t>(48000, 0));
  const auto tone = daemon->dir() / "tone.raw";
  {
    std::vector<float> samples(48000 / 4 * 2, 0.5f);
    std::ofstream(tone, std::ios::binary).write(reinterpret_cast<const char*>(samples.data()), samples.size() * 4);
  }
  auto pacat = testing::spawn({"pacat", "--playback", "-d", "speakers", "--format=float32le", "--rate=48000",
                               "--channels=2", "--raw", tone.string()});
  ASSERT_TRUE(pacat) << pacat.error();
  EXPECT_EQ(pacat->wait(), 0);
  ASSERT_TRUE(eventually([&] { return app->call("audio_input_levels", "{}").value_or("").ends_with(R"("meeting":1.0})"); }));
  const auto samples = wav_samples(path_of(ok("audio_stop_recording")));
  EXPECT_GE(std::count_if(samples.begin(), samples.end(), [](std::int16_t s) { return s > 4000; }), 4800);
}

TEST_F(Recording, LosingTheMicrophoneLogsOnceAndKeepsWhatWasCaptured) {
  start(testing::standard_script);
  ok("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})");
  std::vector<std::int16_t> written(9600, 700);
  feed("mic.fifo", written);
  ASSERT_TRUE(mic_level_reaches(meter_of_constant(700)));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(daemon->pactl("unload-module module-pipe-source"));
  std::this_thread::sleep_for(500ms);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged, "[veltro-audio] stream error: the recording device is no longer available\n");
  EXPECT_EQ(ok("call_detection_snapshot"), R"({"mic_in_use":false,"is_recording":true})");
  EXPECT_EQ(wav_samples(path_of(ok("audio_stop_recording"))), written);
}

TEST_F(Recording, CallDetectionSeesOtherClientsButNotItsOwnRecording) {
  start(testing::standard_script);
  const std::string other = R"({"mic_in_use":true,"is_recording":false})";
  const std::string ours = R"({"mic_in_use":false,"is_recording":true})";
  EXPECT_EQ(ok("call_detection_snapshot"), no_recording);
  {
    auto parec = testing::spawn({"parec", "-d", "mic", "--raw"}, {}, "/dev/null");
    ASSERT_TRUE(parec) << parec.error();
    EXPECT_TRUE(eventually([&] { return ok("call_detection_snapshot") == other; }));
    ok("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})");
    EXPECT_EQ(ok("call_detection_snapshot"), ours);
  }
  EXPECT_EQ(ok("call_detection_snapshot"), ours);
  ok("audio_pause_recording");
  EXPECT_EQ(ok("call_detection_snapshot"), ours);
  EXPECT_EQ(error("audio_stop_recording"), "No samples captured");
  EXPECT_TRUE(eventually([&] { return ok("call_detection_snapshot") == no_recording; }));
}

TEST_F(Recording, OnlyMonitorsMeansNoInputDevice) {
  start("load-module module-null-sink sink_name=speakers norewinds=1\n");
  EXPECT_EQ(ok("audio_list_input_devices"), "[]");
  EXPECT_EQ(error("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":false})"),
            "No input device at index 0 (refresh the device list)");
  EXPECT_EQ(ok("call_detection_snapshot"), no_recording);
}

TEST_F(Recording, SystemAudioWithoutDefaultSinkLeavesNoMicrophoneOpen) {
  start("load-module module-pipe-source source_name=mic file={dir}/mic.fifo format=s16le rate=48000 channels=1\n");
  EXPECT_EQ(error("audio_start_recording", R"({"micDeviceIndex":0,"includeSystemAudio":true})"),
            "No display found for system audio capture");
  EXPECT_EQ(daemon->pactl("list short source-outputs").value_or("?"), "");
  EXPECT_EQ(ok("call_detection_snapshot"), no_recording);
}

}  // namespace
}  // namespace veltro
