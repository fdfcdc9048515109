// veltro-cli diagnose as a process, against a private sound server and a private session bus with the
// test notification server: every part of the report, a failing part in its place, and no secret in it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <simdjson.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "audio/journal.h"
#include "base/bundle_id.h"
#include "file_contents.h"
#include "notification_bus.h"
#include "scoped_env.h"
#include "sound_daemon.h"
#include "temp_state_dir.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each of these is put where a careless report would show it; none may come out.
const std::string env_secret = "ENVSECRET", log_secret = "LOGSECRET", header_secret = "HEADERSECRET",
                  cookie_secret = "COOKIESECRET", content_secret = "CONTENTSECRET";

// A status of -1 with both texts empty means the command could not be started; a child that gives
// no exit status also leaves -1, so checking for 0 catches both.
struct CliRun {
  int status = -1;
  std::string out, err;
};

// Copies each string out, because the views simdjson hands back point into the parser's own
// buffer, which the next parse reuses. An element that is not an array, or an item that is not a
// string, throws and so fails the test.
std::vector<std::string> strings(simdjson::dom::element array) {
  std::vector<std::string> out;
  for (simdjson::dom::element item : array.get_array()) out.emplace_back(std::string_view(item.get_string()));
  return out;
}

// Throws when the key before it was missing or holds another type, so a part that turned into an
// error object cannot pass for text.
std::string text(simdjson::dom::element element) { return std::string(std::string_view(element.get_string())); }

// The user's folders in a fresh place, no display but an X11 one, and a session bus of the test's own.
class DiagnoseRun : public ::testing::Test {
 protected:
  // Output goes to files that are read only after the child has exited, so both are complete. No
  // environment is passed to the spawn: what a test wants the command to see must be set in this
  // process beforehand.
  CliRun diagnose() {
    const fs::path out = homes.path() / "out", err = homes.path() / "err";
    auto child = testing::spawn({VELTRO_CLI, "diagnose"}, {}, out, err);
    if (!child) return {};
    const int status = child->wait();
    return {status, fakes::file_contents(out), fakes::file_contents(err)};
  }

  // The address can only be set once the bus is up, since the bus chooses it. Until a test calls
  // this, the command is pointed at a socket that does not exist.
  void start_bus(const std::vector<std::string>& options = {}) {
    bus.emplace("ok", homes.path() / "server.log", options);
    bus_address.set(bus->address());
  }

  fs::path state_dir() const { return state.path() / bundle_id; }
  fs::path log() const { return state_dir() / "logs" / "veltro.log"; }

  fakes::TempStateDir state;
  // Declared before the variables below because their values are built from its path. Members go
  // in reverse order, so the bus, which logs into this folder, ends before the folder does.
  fakes::TempDir homes{"veltro-homes"};
  fakes::ScopedEnv data_home{"XDG_DATA_HOME", (homes.path() / "data").string()};
  fakes::ScopedEnv cache_home{"XDG_CACHE_HOME", (homes.path() / "cache").string()};
  fakes::ScopedEnv display{"DISPLAY", ":57"};
  // Unset, so that a Wayland session the tests are run from cannot change the reported display
  // server.
  fakes::ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
  fakes::ScopedEnv bus_address{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veltro-bus"};
  std::optional<testing::NotificationBus> bus;
  // Owns the memory behind every element taken from a report, so it has to outlive them; parsing
  // another report invalidates the elements of the last one.
  simdjson::dom::parser parser;
};

// Only tests that need a working sound server pay for one; the others use the base fixture
// directly.
class Diagnose : public DiagnoseRun, public ::testing::WithParamInterface<testing::ServerKind> {
 protected:
  // The temporary folder becomes the daemon's private directory, so the recordings found there are
  // just those the test plants. That path is known only after the start, hence the optional, and a
  // failed start skips the test body.
  void SetUp() override {
    auto started = testing::SoundDaemon::start(GetParam(), testing::standard_script);
    ASSERT_TRUE(started) << started.error();
    daemon = std::move(*started);
    tmpdir.emplace("TMPDIR", daemon->dir().string());
    start_bus();
  }

  std::unique_ptr<testing::SoundDaemon> daemon;
  std::optional<fakes::ScopedEnv> tmpdir;
};

TEST_P(Diagnose, ReportsEveryPartAndNoSecret) {
  // A presigned address in the environment, a query and a cookie header in the log, a cookie in the web
  // profile, content in a recording and a journal that still records (this process holds its lock).
  fakes::ScopedEnv upload("VELTRO_TEST_UPLOAD", "https://store.example/b/k.wav?X-Amz-Signature=" + env_secret);
  fs::create_directories(log().parent_path());
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the command runs.
  std::ofstream(log()) << "2026-01-01T00:00:00.000Z [veltro] page load failed: "
                          "https://app.veltro.example/meet?token="
                       << log_secret << "\n2026-01-01T00:00:01.000Z [veltro] sent Cookie: s=" << header_secret << "\n";
  // This also makes the data folder exist while the cache folder is never created, which the
  // folder checks below tell apart.
  fs::create_directories(homes.path() / "data" / bundle_id / "web");
  std::ofstream(homes.path() / "data" / bundle_id / "web" / "cookies.sqlite") << "veltro_session=" << cookie_secret;
  const std::string recording = "RIFF" + content_secret;
  std::ofstream(daemon->dir() / "veltro-recording-5.wav") << recording;
  // A decoy beside the recording: the count of one below holds only if files are picked by name.
  std::ofstream(daemon->dir() / "notes.txt") << "not a recording";
  // Kept in a variable to the end of the test so that the journal stays open while the command
  // runs. The start time 123 is what the report shows as its name.
  auto journal = audio::Journal::create(state_dir() / "journal", {.mic_rate = 48000, .started_ns = 123});
  ASSERT_TRUE(journal) << journal.error();

  const CliRun run = diagnose();
  ASSERT_EQ(run.status, 0) << run.err;
  // The last entry is a journal setting rather than a planted secret: journal files may be listed
  // by name and size, but not quoted.
  for (const std::string& secret :
       {env_secret, log_secret, header_secret, cookie_secret, content_secret, std::string("mic_rate")}) {
    EXPECT_THAT(run.out, ::testing::Not(HasSubstr(secret)));
    EXPECT_THAT(run.err, ::testing::Not(HasSubstr(secret)));
  }
  ASSERT_EQ(run.out.back(), '\n');
  // The first newline is also the last character, so the report is exactly one line.
  ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
  simdjson::dom::element report;
  ASSERT_EQ(parser.parse(run.out).get(report), simdjson::SUCCESS) << run.out;

  EXPECT_EQ(text(report["application"]["version"]), "0.1.0");
  EXPECT_EQ(text(report["application"]["bundle_id"]), bundle_id);
  EXPECT_FALSE(text(report["application"]["build_type"]).empty());
  EXPECT_THAT(text(report["toolkit"]["webkit_gtk"]), ::testing::MatchesRegex(R"(2\.[0-9]+\.[0-9]+)"));
  EXPECT_THAT(text(report["toolkit"]["gtk"]), ::testing::MatchesRegex(R"(3\.[0-9]+\.[0-9]+)"));
  EXPECT_EQ(text(report["display_server"]), "x11");
  // Whether a sandbox is available depends on the machine, so both answers pass, but a refusal
  // must come with its reason.
  bool sandbox = false;
  ASSERT_EQ(report["sandbox"]["available"].get(sandbox), simdjson::SUCCESS) << run.out;
  if (!sandbox) {
    EXPECT_FALSE(text(report["sandbox"]["reason"]).empty());
  }

  simdjson::dom::element sound = report["sound_server"];
  // Matched as a part of the name, since PipeWire's PulseAudio server introduces itself as
  // PulseAudio on PipeWire.
  EXPECT_THAT(text(sound["name"]),
              HasSubstr(GetParam() == testing::ServerKind::pulseaudio ? "pulseaudio" : "PipeWire"));
  EXPECT_FALSE(text(sound["version"]).empty());
  // Not an exact list: null sinks bring monitor sources of their own, and "mic_feed" is a sink
  // too.
  EXPECT_THAT(strings(sound["sources"]), Contains("mic"));
  EXPECT_THAT(strings(sound["sinks"]), Contains("speakers"));
  EXPECT_EQ(text(sound["default_source"]), "mic");
  EXPECT_EQ(text(sound["default_sink"]), "speakers");

  simdjson::dom::element detection = report["call_detection"];
  // The journal this process holds open must not count as a recording in progress.
  EXPECT_FALSE(bool(detection["mic_in_use"]));
  EXPECT_FALSE(bool(detection["is_recording"]));
  const std::uint64_t default_device = detection["default_input_device"];
  // Stays false if no device carries the default's id, so the default must be in the list, have an
  // input and be idle.
  bool listed = false;
  for (simdjson::dom::element device : detection["devices"].get_array())
    if (std::uint64_t(device["id"]) == default_device)
      listed = bool(device["has_input"]) && !bool(device["running_somewhere"]);
  EXPECT_TRUE(listed) << run.out;

  simdjson::dom::element notifications = report["notification_server"];
  EXPECT_EQ(text(notifications["name"]), "veltro-test-server");
  EXPECT_EQ(text(notifications["vendor"]), "veltro");
  EXPECT_EQ(text(notifications["version"]), "1.0");
  EXPECT_EQ(text(notifications["spec_version"]), "1.2");
  EXPECT_THAT(strings(notifications["capabilities"]), ElementsAre("actions", "body"));
  EXPECT_FALSE(bool(report["tray_host"]));  // no watcher on this bus

  simdjson::dom::element folders = report["folders"];
  EXPECT_EQ(text(folders["data"]["path"]), (homes.path() / "data" / bundle_id).string());
  EXPECT_TRUE(bool(folders["data"]["exists"]));
  EXPECT_EQ(text(folders["cache"]["path"]), (homes.path() / "cache" / bundle_id).string());
  EXPECT_FALSE(bool(folders["cache"]["exists"]));
  EXPECT_EQ(text(folders["state"]["path"]), state_dir().string());
  simdjson::dom::array journals = folders["state"]["journals"];
  ASSERT_EQ(journals.size(), 1u) << run.out;
  EXPECT_EQ(text(journals.at(0)["name"]), "123");
  std::vector<std::string> journal_files;
  // Joins name and size so that one matcher checks both. The manifest's size is left open, while
  // "mic.f32" is 0 bytes because nothing was appended to the journal.
  for (simdjson::dom::element file : journals.at(0)["files"].get_array())
    journal_files.push_back(text(file["name"]) + " " + std::to_string(std::uint64_t(file["size"])));
  EXPECT_THAT(journal_files, ElementsAre(::testing::StartsWith("manifest "), "mic.f32 0"));
  EXPECT_EQ(text(folders["temp"]["path"]), daemon->dir().string());
  simdjson::dom::array recordings = folders["temp"]["recordings"];
  ASSERT_EQ(recordings.size(), 1u) << run.out;
  EXPECT_EQ(text(recordings.at(0)["name"]), "veltro-recording-5.wav");
  // The size is that of the planted text: 4 bytes of "RIFF" and 13 of the secret make 17.
  EXPECT_EQ(std::uint64_t(recordings.at(0)["size"]), recording.size());

  EXPECT_EQ(text(report["log"]["file"]), log().string());
  // The whole query goes, parameter name included, while host and path stay; of the cookie header
  // only its name is left.
  EXPECT_THAT(
      strings(report["log"]["lines"]),
      ElementsAre("2026-01-01T00:00:00.000Z [veltro] page load failed: https://app.veltro.example/meet?[redacted]",
                  "2026-01-01T00:00:01.000Z [veltro] sent Cookie: [redacted]"));
}

INSTANTIATE_TEST_SUITE_P(Servers, Diagnose, ::testing::ValuesIn(testing::every_server),
                         [](const auto& info) { return testing::server_name(info.param); });

// Without a sound server or a session bus those parts are their error texts, with the sandbox switched
// off it says why; the rest is all there.
TEST_F(DiagnoseRun, AFailingPartIsItsErrorAndTheRestStillPrints) {
  // Together with the fixture's dead bus address, this leaves neither server reachable.
  fakes::ScopedEnv sound("PULSE_SERVER", "unix:/nonexistent/veltro-sound");
  // Overrides the fixture's X11 display; with Wayland unset as well, the answer is "none".
  fakes::ScopedEnv no_display("DISPLAY", std::nullopt);
  fakes::ScopedEnv no_sandbox("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1");
  const CliRun run = diagnose();
  ASSERT_EQ(run.status, 0) << run.err;
  simdjson::dom::element report;
  ASSERT_EQ(parser.parse(run.out).get(report), simdjson::SUCCESS) << run.out;
  for (const char* part : {"sound_server", "notification_server", "tray_host"})
    EXPECT_FALSE(text(report[part]["error"]).empty()) << part;
  // Inside call detection the errors sit in the two device fields, while the microphone flag
  // beside them is still a plain false.
  EXPECT_FALSE(text(report["call_detection"]["devices"]["error"]).empty());
  EXPECT_FALSE(text(report["call_detection"]["default_input_device"]["error"]).empty());
  EXPECT_FALSE(bool(report["call_detection"]["mic_in_use"]));
  EXPECT_EQ(text(report["display_server"]), "none");
  EXPECT_FALSE(bool(report["sandbox"]["available"]));
  EXPECT_EQ(text(report["sandbox"]["reason"]), "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set");
  EXPECT_EQ(text(report["application"]["version"]), "0.1.0");
  EXPECT_EQ(text(report["folders"]["state"]["path"]), state_dir().string());
  // Having no journals yet is an empty list, not an error.
  EXPECT_TRUE(strings(report["folders"]["state"]["journals"]).empty());
  EXPECT_TRUE(strings(report["log"]["lines"]).empty());  // no log yet
}

TEST_F(DiagnoseRun, TrayHostIsWhatTheWatcherAnswers) {
  // A watcher that answers "no" and a bus started without the option must both give false, as a
  // plain boolean and not an error.
  const struct {
    std::vector<std::string> options;
    bool host;
  } cases[] = {{{}, false}, {{"--tray-host", "no"}, false}, {{"--tray-host", "yes"}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    start_bus(c.options);
    const CliRun run = diagnose();
    simdjson::dom::element report;
    ASSERT_EQ(parser.parse(run.out).get(report), simdjson::SUCCESS) << run.out;
    // Starts as the opposite of the expected answer, so a failed read, which leaves it untouched,
    // cannot pass as a match.
    bool host = !c.host;
    EXPECT_EQ(report["tray_host"].get(host), simdjson::SUCCESS) << run.out;
    EXPECT_EQ(host, c.host);
    // Ends this case's bus and server before the next case starts its own with the same log file.
    bus.reset();
  }
}

}  // namespace
}  // namespace veltro
