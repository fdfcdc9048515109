// veltro-cli as a process: exit codes, standard output and standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "file_contents.h"
#include "node_peer.h"
#include "scoped_env.h"
#include "sound_daemon.h"
#include "temp_state_dir.h"

namespace veltro {
namespace {

using namespace std::chrono_literals;
using fakes::eventually;

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

class Cli : public ::testing::TestWithParam<testing::ServerKind> {
 protected:
  void SetUp() override {
    auto started = testing::SoundDaemon::start(GetParam(), testing::standard_script);
    ASSERT_TRUE(started) << started.error();
    daemon = std::move(*started);
    tmpdir.emplace("TMPDIR", daemon->dir().string());
  }

  CliRun run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), VELTRO_CLI);
    const auto in = daemon->dir() / "cli.in", out = daemon->dir() / "cli.out", err = daemon->dir() / "cli.err";
    std::ofstream(in) << input;
    auto child = testing::spawn(args, in, out, err);
    if (!child) return {};
    const int status = child->wait();
    return {status, fakes::file_contents(out), fakes::file_contents(err)};
  }

  fakes::TempStateDir state;
  std::unique_ptr<testing::SoundDaemon> daemon;
  std::optional<fakes::ScopedEnv> tmpdir;  // the recordings go to the daemon's directory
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
      {{"invoke", "audio_set_mic_muted", "{\"muted\":null}"},
       1,
       "",
       "invalid args `muted` for command `audio_set_mic_muted`: ..."},
      {{"record", "--seconds", "0", "--device", "1"}, 1, "", "No input device at index 1 (refresh the device list)\n"},
      // Every row that needs no window: shell operations and the notification interface too.
      {{"invoke", "shell:app.name"}, 0, "\"Veltro\"\n", ""},
      {{"invoke", "shell:deep_link.get_current"}, 0, "null\n", ""},
      {{"invoke", "shell:window.title"}, 1, "", "Command shell:window.title not found\n"},
      {{"invoke", "notification:notify", "{\"body\":\"b\"}"},
       1,
       "",
       "invalid args `title` for command `notification:notify`: command notification:notify missing required key "
       "title\n"},
      // Arguments that are not well-formed JSON are a usage error.
      {{"invoke", "audio_set_mic_muted", "{\"muted\":tru}"},
       2,
       "",
       "invalid args for command `audio_set_mic_muted`: malformed JSON: invalid literal at byte 9\n"},
      {{"invoke", "audio_input_levels", "{} x"},
       2,
       "",
       "invalid args for command `audio_input_levels`: malformed JSON: unexpected text after the value at byte 3\n"},
      // The name is judged before the arguments, as for the page: a name not served is not found.
      {{"invoke", "Nope", "{"}, 1, "", "Command Nope not found\n"},
      {{"invoke", "shell:window.title", "{"}, 1, "", "Command shell:window.title not found\n"},
      {{},
       2,
       "",
       "veltro-cli: missing action (invoke, record, session, recover, clear-web-data or diagnose)\n"
       "Try 'veltro-cli --help' for more information.\n"},
      {{"invoke"}, 2, "", "veltro-cli: invoke needs a COMMAND\n..."},
      {{"record", "--seconds", "x"}, 2, "", "veltro-cli: invalid number of seconds 'x'\n..."},
      {{"record", "--device", "1"}, 2, "", "veltro-cli: record needs --seconds N\n..."},
      {{"record", "--seconds", "1", "--loud"}, 2, "", "veltro-cli: unrecognized option '--loud'\n..."},
      {{"session", "extra"}, 2, "", "veltro-cli: session takes no arguments\n..."},
      {{"recover", "extra"}, 2, "", "veltro-cli: recover takes no arguments\n..."},
      {{"recover"}, 0, "", ""},
      {{"clear-web-data", "extra"}, 2, "", "veltro-cli: clear-web-data takes no arguments\n..."},
      {{"diagnose", "--json"}, 2, "", "veltro-cli: diagnose takes no arguments\n..."},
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
                            "audio_set_mic_muted {\"muted\":true,}\n"
                            "audio_stop_recording\n"
                            "audio_stop_recording\n"
                            "audio_start_recording {\"micDeviceIndex\":0,\"includeSystemAudio\":false}\n");
  EXPECT_EQ(result.status, 0);
  std::vector<std::string> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  using ::testing::AnyOf, ::testing::StartsWith;
  EXPECT_THAT(
      lines,
      ::testing::ElementsAre(
          "{\"ok\":null}", "{\"ok\":{\"mic_in_use\":false,\"is_recording\":true}}", "{\"ok\":null}",
          "{\"ok\":{\"mic\":0.0,\"meeting\":0.0}}", "{\"error\":\"Recording already in progress\"}",
          "{\"error\":\"Command nope not found\"}",
          "{\"error\":\"invalid args for command `audio_set_mic_muted`: malformed JSON: expected a key at byte 14\"}",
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
  const std::string wav = fakes::file_contents(path);
  EXPECT_TRUE(result.out.ends_with(".wav\",\"size\":" + std::to_string(wav.size()) + "}\n")) << result.out;
  std::vector<std::int16_t> samples(wav.size() > 44 ? (wav.size() - 44) / 2 : 0);
  std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
  EXPECT_TRUE(testing::heard_amid_silence(samples, played)) << samples.size();
}

// A session killed while it records: a recover run while it lives leaves its journal alone, and the
// next start turns the journal into the recording file, with every sample that reached the disk.
TEST_P(Cli, AKilledSessionsRecordingComesBackAtTheNextStart) {
  const auto in = daemon->dir() / "session.in", out = daemon->dir() / "session.out";
  ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
  const int input = ::open(in.c_str(), O_RDWR | O_CLOEXEC);  // held open: the session runs until killed
  ASSERT_GE(input, 0);
  auto session = testing::spawn({VELTRO_CLI, "session"}, in, out, daemon->dir() / "session.err");
  ASSERT_TRUE(session) << session.error();
  const std::string start = "audio_start_recording {\"micDeviceIndex\":0,\"includeSystemAudio\":false}\n";
  ASSERT_EQ(::write(input, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  ASSERT_TRUE(eventually([&] { return fakes::file_contents(out) == "{\"ok\":null}\n"; })) << fakes::file_contents(out);

  // Half a second, within half of full scale (exact through a server that keeps the microphone in float),
  // starting and ending with sound.
  std::vector<std::int16_t> fed(24000);
  for (std::size_t i = 0; i < fed.size(); ++i) fed[i] = static_cast<std::int16_t>((i * 37) % 16000 - 8000 + 1);
  ASSERT_EQ(state.journals().size(), 1u);
  const auto track = state.journals()[0] / "mic.f32";
  std::error_code no_size;
  const auto journal_samples = [&] { return std::filesystem::file_size(track, no_size) / 4; };
  ASSERT_TRUE(daemon->play("mic_feed", 1, fed));
  // Everything played has reached the journal once it holds a little more than that.
  const auto played_by = journal_samples() + 4800;
  ASSERT_TRUE(eventually([&] { return journal_samples() >= played_by; }));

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
  EXPECT_EQ(recovered.out,
            "{\"path\":\"" + path + "\",\"size\":" + std::to_string(std::filesystem::file_size(path)) + "}\n");
  EXPECT_EQ(recovered.err, "[veltro-audio] recovered an interrupted recording: " + path + "\n");
  EXPECT_TRUE(testing::heard_amid_silence(fakes::wav_file_samples(path), fed));
  EXPECT_TRUE(state.journals().empty());
  // Recovered once only.
  EXPECT_EQ(run({"recover"}).out, "");
}

// A peer that takes the connection and then says nothing: over http it never answers the request, over
// https it never completes the handshake. Neither has a time limit. The tool runs on a clock a thousand
// times fast, on which a 300 s connect limit (libcurl's default) would end the upload in a third of a
// second; two seconds are more than half an hour to it.
TEST(CliUploads, WaitForASilentPeerWithoutLimitOverHttpAndHttps) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the fast clock is a preloaded library, which the sanitizers' runtimes refuse";
#endif
  upload::testing::NodePeer silent(VELTRO_UPLOAD_PEERS "/hostile_server.js");
  ASSERT_NE(silent.port(), 0) << "hostile server did not start (is node installed?)";
  fakes::TempStateDir state;
  for (std::string scheme : {"http", "https"}) {
    const std::string args = R"({"url":")" + scheme + "://127.0.0.1:" + std::to_string(silent.port()) +
                             R"(/stall","body":[1],"contentType":""})";
    // Its own process group: faketime runs the tool as a child of its own, and both end with the group.
    auto child = testing::spawn({"faketime", "-f", "+0 x1000", VELTRO_CLI, "invoke", "upload_presigned_put", args}, {},
                                {}, {}, true);
    ASSERT_TRUE(child) << child.error();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(::waitpid(child->pid(), nullptr, WNOHANG), 0) << scheme << ": the upload ended";
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, Cli, ::testing::ValuesIn(testing::every_server),
                         [](const auto& info) { return testing::server_name(info.param); });

}  // namespace
}  // namespace veltro
