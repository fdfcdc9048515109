// veltro-cli as a process: exit codes, standard output and standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sound_daemon.h"

namespace veltro {
namespace {

using namespace std::chrono_literals;

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Cli : public ::testing::TestWithParam<testing::ServerKind> {
 protected:
  void SetUp() override {
    auto started = testing::SoundDaemon::start(GetParam(), testing::standard_script);
    ASSERT_TRUE(started) << started.error();
    daemon = std::move(*started);
    setenv("TMPDIR", daemon->dir().c_str(), 1);
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  CliRun run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), VELTRO_CLI);
    const auto in = daemon->dir() / "cli.in", out = daemon->dir() / "cli.out", err = daemon->dir() / "cli.err";
    std::ofstream(in) << input;
    auto child = testing::spawn(args, in, out, err);
    if (!child) return {};
    const int status = child->wait();
    return {status, read_all(out), read_all(err)};
  }

  std::unique_ptr<testing::SoundDaemon> daemon;
};

TEST_P(Cli, ExitCodesAndOutput) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;  // exact, or a prefix when it ends in "..."
    std::string err;
  } cases[] = {
      {{"--help"}, 0, "Usage: veltro-cli invoke COMMAND [JSON-ARGS]\n...", ""},
      {{"invoke", "audio_capture_capabilities"}, 0, "{\"system_audio_supported\":true,\"platform\":\"macos\"}\n", ""},
      {{"invoke", "call_detection_snapshot", "{}"}, 0, "{\"mic_in_use\":false,\"is_recording\":false}\n", ""},
      {{"invoke", "audio_list_input_devices"}, 0, "[{\"index\":0,\"name\":\"Microphone\"}]\n", ""},
      {{"invoke", "audio_input_levels"}, 1, "", "No active recording\n"},
      {{"invoke", "Audio_input_levels"}, 1, "", "Command Audio_input_levels not found\n"},
      {{"invoke", "audio_set_mic_muted", "{\"muted\":null}"}, 1, "",
       "invalid args `muted` for command `audio_set_mic_muted`: ..."},
      {{"record", "--seconds", "0", "--device", "1"}, 1, "", "No input device at index 1 (refresh the device list)\n"},
      {{}, 2, "", "veltro-cli: missing action (invoke, record or session)\nTry 'veltro-cli --help' for more information.\n"},
      {{"invoke"}, 2, "", "veltro-cli: invoke needs a COMMAND\n..."},
      {{"record", "--seconds", "x"}, 2, "", "veltro-cli: invalid number of seconds 'x'\n..."},
      {{"record", "--device", "1"}, 2, "", "veltro-cli: record needs --seconds N\n..."},
      {{"record", "--seconds", "1", "--loud"}, 2, "", "veltro-cli: unrecognized option '--loud'\n..."},
      {{"session", "extra"}, 2, "", "veltro-cli: session takes no arguments\n..."},
  };
  auto matches = [](const std::string& got, const std::string& want) {
    if (want.ends_with("...")) return got.starts_with(want.substr(0, want.size() - 3));
    return got == want;
  };
  for (const auto& c : cases) {
    const CliRun result = run(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(matches(result.out, c.out)) << result.out;
    EXPECT_TRUE(matches(result.err, c.err)) << result.err;
  }
}

TEST_P(Cli, SessionRunsEachLineAgainstOneRecorder) {
  const CliRun result = run({"session"},
                         "audio_start_recording {\"micDeviceIndex\":0,\"includeSystemAudio\":false}\n"
                         "call_detection_snapshot\n"
                         "audio_set_mic_muted {\"muted\":true}\n"
                         "audio_input_levels\n"
                         "\n"
                         "audio_start_recording {\"micDeviceIndex\":0,\"includeSystemAudio\":false}\n"
                         "nope\n"
                         "audio_stop_recording\n"
                         "audio_stop_recording\n"
                         "audio_start_recording {\"micDeviceIndex\":0,\"includeSystemAudio\":false}\n");
  EXPECT_EQ(result.status, 0);
  std::vector<std::string> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  using ::testing::AnyOf, ::testing::StartsWith;
  EXPECT_THAT(lines, ::testing::ElementsAre(
                         "{\"ok\":null}", "{\"ok\":{\"mic_in_use\":false,\"is_recording\":true}}", "{\"ok\":null}",
                         "{\"ok\":{\"mic\":0.0,\"meeting\":0.0}}", "{\"error\":\"Recording already in progress\"}",
                         "{\"error\":\"Command nope not found\"}",
                         // The microphone's silence, or nothing when the server had delivered none yet.
                         AnyOf(StartsWith("{\"ok\":{\"path\":"), "{\"error\":\"No samples captured\"}"),
                         "{\"error\":\"No active recording\"}", "{\"ok\":null}"));
  EXPECT_EQ(result.err, "");
}

TEST_P(Cli, RecordWritesWhatTheMicrophoneHeard) {
  std::vector<std::int16_t> played(4800);
  // Within half of full scale, exact through a server that keeps the microphone in float (PipeWire).
  for (std::size_t i = 0; i < played.size(); ++i) played[i] = static_cast<std::int16_t>(i * 13 % 16000 + 1);
  // Played once the recording has started: its stream is one more source output.
  const auto outputs = [&] { return daemon->pactl("list short source-outputs").value_or("").size(); };
  const std::size_t before = outputs();
  std::thread feeder([&] {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (outputs() <= before && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(daemon->play("mic_feed", 1, played));
  });
  const CliRun result = run({"record", "--seconds", "1.5"});
  feeder.join();
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string prefix = "{\"path\":\"" + daemon->dir().string() + "/veltro-recording-";
  ASSERT_TRUE(result.out.starts_with(prefix)) << result.out;
  const std::string path = result.out.substr(9, result.out.find(".wav\"") + 4 - 9);
  const std::string wav = read_all(path);
  EXPECT_TRUE(result.out.ends_with(".wav\",\"size\":" + std::to_string(wav.size()) + "}\n")) << result.out;
  std::vector<std::int16_t> samples(wav.size() > 44 ? (wav.size() - 44) / 2 : 0);
  std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
  EXPECT_TRUE(testing::heard_amid_silence(samples, played)) << samples.size();
}

INSTANTIATE_TEST_SUITE_P(Servers, Cli, ::testing::ValuesIn(testing::every_server),
                         [](const auto& info) { return testing::server_name(info.param); });

}  // namespace
}  // namespace veltro
