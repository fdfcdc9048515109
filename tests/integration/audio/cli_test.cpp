// veltro-cli as a process: exit codes, standard output and standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sound_daemon.h"
#include "temp_state_dir.h"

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

  fakes::TempStateDir state;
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
      {{}, 2, "",
       "veltro-cli: missing action (invoke, record, session or recover)\n"
       "Try 'veltro-cli --help' for more information.\n"},
      {{"invoke"}, 2, "", "veltro-cli: invoke needs a COMMAND\n..."},
      {{"record", "--seconds", "x"}, 2, "", "veltro-cli: invalid number of seconds 'x'\n..."},
      {{"record", "--device", "1"}, 2, "", "veltro-cli: record needs --seconds N\n..."},
      {{"record", "--seconds", "1", "--loud"}, 2, "", "veltro-cli: unrecognized option '--loud'\n..."},
      {{"session", "extra"}, 2, "", "veltro-cli: session takes no arguments\n..."},
      {{"recover", "extra"}, 2, "", "veltro-cli: recover takes no arguments\n..."},
      {{"recover"}, 0, "", ""},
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

// The 16-bit samples of a WAV file (44-byte header).
std::vector<std::int16_t> wav_samples(const std::string& path) {
  const std::string bytes = read_all(path);
  std::vector<std::int16_t> samples(bytes.size() < 44 ? 0 : (bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A session killed while it records: a recover run while it lives leaves its journal alone, and the
// next start turns the journal into the recording file, with every sample that reached the disk.
TEST_F(Cli, AKilledSessionsRecordingComesBackAtTheNextStart) {
  const auto in = daemon->dir() / "session.in", out = daemon->dir() / "session.out";
  ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
  const int input = ::open(in.c_str(), O_RDWR | O_CLOEXEC);  // held open: the session runs until killed
  ASSERT_GE(input, 0);
  auto session = testing::spawn({VELTRO_CLI, "session"}, in, out, daemon->dir() / "session.err");
  ASSERT_TRUE(session) << session.error();
  const std::string start = "audio_start_recording {\"micDeviceIndex\":0,\"includeSystemAudio\":false}\n";
  ASSERT_EQ(::write(input, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  ASSERT_TRUE(eventually([&] { return read_all(out) == "{\"ok\":null}\n"; })) << read_all(out);

  std::vector<std::int16_t> fed(48000);  // one second
  for (std::size_t i = 0; i < fed.size(); ++i) fed[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
  ASSERT_TRUE(testing::write_fifo(daemon->dir() / "mic.fifo", fed.data(), fed.size() * 2));
  ASSERT_EQ(state.journals().size(), 1u);
  const auto track = state.journals()[0] / "mic.f32";
  std::error_code no_size;
  ASSERT_TRUE(eventually([&] { return std::filesystem::file_size(track, no_size) == fed.size() * 4; }));

  const CliRun live = run({"recover"});
  EXPECT_EQ(live.status, 0);
  EXPECT_EQ(live.out, "");
  EXPECT_EQ(state.journals().size(), 1u);

  ::kill(session->pid(), SIGKILL);
  session->wait();
  ::close(input);
  const CliRun recovered = run({"recover"});
  ASSERT_EQ(recovered.status, 0) << recovered.err;
  const std::string prefix = "{\"path\":\"" + daemon->dir().string() + "/veltro-recording-";
  ASSERT_TRUE(recovered.out.starts_with(prefix)) << recovered.out;
  const std::string path = recovered.out.substr(9, recovered.out.find('"', 9) - 9);
  EXPECT_EQ(recovered.out, "{\"path\":\"" + path + "\",\"size\":" + std::to_string(44 + fed.size() * 2) + "}\n");
  EXPECT_EQ(recovered.err, "[veltro-audio] recovered an interrupted recording: " + path + "\n");
  EXPECT_EQ(wav_samples(path), fed);
  EXPECT_TRUE(state.journals().empty());
  // Recovered once only.
  EXPECT_EQ(run({"recover"}).out, "");
}

}  // namespace
}  // namespace veltro
