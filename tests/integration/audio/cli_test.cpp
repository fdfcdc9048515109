// veltro-cli as a process: exit codes, standard output and standard error.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = testing::SoundDaemon::start(testing::standard_script);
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

TEST_F(Cli, ExitCodesAndOutput) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;  // exact, or a prefix when it ends in "..."
    std::string err;
  } cases[] = {
      {{"--help"}, 0, "Usage: veltro-cli invoke COMMAND [JSON-ARGS]\n...", ""},
      {{"invoke", "audio_capture_capabilities"}, 0, "{\"system_audio_supported\":true,\"platform\":\"macos\"}\n", ""},
      {{"invoke", "call_detection_snapshot", "{}"}, 0, "{\"mic_in_use\":false,\"is_recording\":false}\n", ""},
      {{"invoke", "audio_list_input_devices"}, 0, "[{\"index\":0,\"name\":\"Unix FIFO source ...", ""},
      {{"invoke", "audio_input_levels"}, 1, "", "No active recording\n"},
      {{"invoke", "Audio_input_levels"}, 1, "", "Command Audio_input_levels not found\n"},
      {{"invoke", "audio_set_mic_muted", "{\"muted\":null}"}, 1, "",
       "invalid args `muted` for command `audio_set_mic_muted`: ..."},
      {{"record", "--seconds", "0", "--device", "1"}, 1, "", "No input device at index 1 (refresh the device list)\n"},
      // Every row that needs no window: shell operations and the notification interface too.
      {{"invoke", "shell:app.name"}, 0, "\"Veltro\"\n", ""},
      {{"invoke", "shell:deep_link.get_current"}, 0, "null\n", ""},
      {{"invoke", "shell:window.title"}, 1, "", "Command shell:window.title not found\n"},
      {{"invoke", "notification:notify", "{\"body\":\"b\"}"}, 1, "",
       "invalid args `title` for command `notification:notify`: command notification:notify missing required key title\n"},
      // Arguments that are not well-formed JSON are a usage error.
      {{"invoke", "audio_set_mic_muted", "{\"muted\":tru}"}, 2, "",
       "invalid args for command `audio_set_mic_muted`: malformed JSON: invalid literal at byte 9\n"},
      {{"invoke", "audio_input_levels", "{} x"}, 2, "",
       "invalid args for command `audio_input_levels`: malformed JSON: unexpected text after the value at byte 3\n"},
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

TEST_F(Cli, SessionRunsEachLineAgainstOneRecorder) {
  const CliRun result = run({"session"},
                         "audio_start_recording {\"micDeviceIndex\":0,\"includeSystemAudio\":false}\n"
                         "call_detection_snapshot\n"
                         "audio_set_mic_muted {\"muted\":true}\n"
                         "audio_input_levels\n"
                         "\n"
                         "audio_start_recording {\"micDeviceIndex\":0,\"includeSystemAudio\":false}\n"
                         "nope\n"
                         "audio_set_mic_muted {\"muted\":true,}\n"
                         "audio_stop_recording\n"
                         "audio_stop_recording\n"
                         "audio_start_recording {\"micDeviceIndex\":0,\"includeSystemAudio\":false}\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "{\"ok\":null}\n"
            "{\"ok\":{\"mic_in_use\":false,\"is_recording\":true}}\n"
            "{\"ok\":null}\n"
            "{\"ok\":{\"mic\":0.0,\"meeting\":0.0}}\n"
            "{\"error\":\"Recording already in progress\"}\n"
            "{\"error\":\"Command nope not found\"}\n"
            "{\"error\":\"invalid args for command `audio_set_mic_muted`: malformed JSON: expected a key at byte 14\"}\n"
            "{\"error\":\"No samples captured\"}\n"
            "{\"error\":\"No active recording\"}\n"
            "{\"ok\":null}\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(Cli, RecordWritesWhatTheMicrophoneHeard) {
  std::vector<std::int16_t> written(4800);
  for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<std::int16_t>(i * 13);
  std::thread feeder([&] {
    std::this_thread::sleep_for(400ms);  // the recording has started by then
    testing::write_fifo(daemon->dir() / "mic.fifo", written.data(), written.size() * 2);
  });
  const CliRun result = run({"record", "--seconds", "1.5"});
  feeder.join();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("{\"path\":\"" + daemon->dir().string() + "/veltro-recording-")) << result.out;
  EXPECT_TRUE(result.out.ends_with(".wav\",\"size\":9644}\n")) << result.out;
}

}  // namespace
}  // namespace veltro
