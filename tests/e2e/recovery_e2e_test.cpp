// The application in the development configuration when its server is out of reach and when its page
// dies: the built-in page stands in, the application comes back by itself, and a running recording can
// be stopped and saved from the built-in page. Runs on a virtual display, a private bus and a private
// sound server; the steps build on each other, in order.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_contents.h"
#include "harness.h"
#include "processes.h"
#include "sound_daemon.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltro::e2e;
using namespace veltro::fakes;
using veltro::fakes::file_contents;

// Lines of `text` that contain `part`.
int count_lines(const std::string& text, std::string_view part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class Recovery : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(page_address_is_ours()) << "another server listens on 127.0.0.1:3000";
    dir_ = fresh_test_dir("veltro-recovery");
    report_ = dir_ / "report.jsonl";
    std::ofstream(report_).flush();
    auto& stage = stage_.emplace();
    display_ = start_virtual_display(stage);
    ASSERT_FALSE(display_.empty());
    bus_ = start_session_bus(stage);
    ASSERT_FALSE(bus_.empty());
    auto sound =
        veltro::testing::SoundDaemon::start(veltro::testing::ServerKind::pulseaudio, veltro::testing::standard_script);
    ASSERT_TRUE(sound.has_value()) << sound.error();
    sound_ = stage.keep(std::move(*sound));
    app_ = launch();
    ASSERT_GT(app_, 0);
  }

  // Recordings are written to the application's TMPDIR; their journals and the web profile stay in the
  // test's directory.
  static pid_t launch() {
    return stage_->spawn({VELTRO_E2E_APP},
                         {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_, "TMPDIR=" + dir_.string(),
                          "XDG_STATE_HOME=" + (dir_ / "state").string(), "XDG_DATA_HOME=" + (dir_ / "data").string(),
                          "XDG_CACHE_HOME=" + (dir_ / "cache").string()},
                         log().string());
  }

  static void TearDownTestSuite() {
    stage_.reset();
    fs::remove_all(dir_);
  }

  static fs::path log() { return dir_ / "app.log"; }

  // Waits until the application's log holds `part` at least `count` times.
  static bool wait_log(std::string_view part, int count, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (count_lines(file_contents(log()), part) >= count) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Every outcome the test page reported as "loaded", in order, once there are at least `count`.
  static std::vector<std::string> loads(std::size_t count, std::chrono::seconds limit) {
    std::vector<std::string> outcomes;
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      outcomes.clear();
      std::ifstream in(report_);
      simdjson::dom::parser parser;
      for (std::string line; std::getline(in, line);) {
        simdjson::dom::element entry;
        if (parser.parse(line).get(entry)) continue;
        outcomes.push_back(simdjson::minify(entry["outcome"].value_unsafe()));
      }
      if (outcomes.size() >= count) break;
      std::this_thread::sleep_for(100ms);
    }
    return outcomes;
  }

  // Runs a program on the display to its end (ended after 10 s).
  static void run(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
    pid_t pid = spawn(args, {"DISPLAY=" + display_}, output);
    if (!wait_exit(pid, 10s)) stop(pid);
  }

  // Clicks an empty spot at the top of the window so that it has the keyboard, then types `keys`.
  static void type(const std::vector<std::string>& keys) {
    run({"xdotool", "mousemove", "640", "8", "click", "1"});
    std::vector<std::string> args{"xdotool", "key", "--clearmodifiers", "--delay", "150"};
    args.insert(args.end(), keys.begin(), keys.end());
    run(args);
  }

  // The text of the page as the user can copy it, once it contains `expected`.
  static std::string page_text(std::string_view expected, std::chrono::seconds limit = 20s) {
    std::string text;
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      type({"ctrl+a", "ctrl+c"});
      auto out = dir_ / "clipboard";
      fs::remove(out);
      run({"xclip", "-o", "-selection", "clipboard"}, out.string());
      text = file_contents(out);
      if (text.find(expected) != std::string::npos) break;
      std::this_thread::sleep_for(500ms);
    }
    return text;
  }

  // Sends `signal` to the page's content process: SIGKILL as a crash would end it, SIGSTOP to hang it.
  static void signal_page(int signal) {
    auto pids = descendants_named(app_, "WebKitWebProces");
    ASSERT_FALSE(pids.empty());
    for (pid_t pid : pids) kill(pid, signal);
  }

  // Plays half a second of a steady tone into the microphone.
  static void speak() {
    std::vector<std::int16_t> tone(24000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(i % 48 < 24 ? 6000 : -6000);
    ASSERT_TRUE(sound_->play("mic_feed", 1, tone));
  }

  static inline fs::path dir_;
  static inline fs::path report_;
  static inline std::optional<Stage> stage_;
  static inline std::string display_;
  static inline std::string bus_;
  static inline pid_t server_ = -1;
  static inline pid_t app_ = -1;
  static inline veltro::testing::SoundDaemon* sound_ = nullptr;
};

TEST_F(Recovery, WithoutItsServerTheBuiltInPageExplainsAndTriesAgain) {
  ASSERT_TRUE(wait_log("showing the built-in page (no-answer) for http://localhost:3000/", 1, 30s))
      << file_contents(log());
  auto text = page_text("Veltro did not answer");
  EXPECT_NE(text.find("Veltro did not answer"), std::string::npos) << text;
  EXPECT_NE(text.find("Try again"), std::string::npos) << text;
  EXPECT_NE(text.find("Details"), std::string::npos) << text;
  // Attempts after 2 s and 4 s, each failing again.
  EXPECT_TRUE(wait_log("trying http://localhost:3000/ again", 2, 30s)) << file_contents(log());
  EXPECT_TRUE(wait_log("next attempt in 8 s", 1, 10s)) << file_contents(log());
}

TEST_F(Recovery, OnceTheServerRunsTheApplicationComesBackWithoutAClick) {
  server_ = start_page_server(*stage_, VELTRO_E2E_SERVER, VELTRO_E2E_PAGES, report_, {"127.0.0.1:3000"});
  ASSERT_GT(server_, 0);
  auto loaded = loads(1, 90s);
  ASSERT_EQ(loaded.size(), 1u) << file_contents(log());
  // The page started a recording.
  EXPECT_EQ(loaded[0], R"({"ok":null})");
  speak();
}

TEST_F(Recovery, APageThatDiesIsReloadedOnceThenTheBuiltInPageKeepsTheRecording) {
  signal_page(SIGKILL);
  auto loaded = loads(2, 30s);
  ASSERT_EQ(loaded.size(), 2u) << file_contents(log());
  // The reloaded page finds the recording still running.
  EXPECT_EQ(loaded[1], R"({"err":"Recording already in progress"})");
  speak();

  signal_page(SIGKILL);
  auto text = page_text("Recording in progress");
  EXPECT_NE(text.find("The page stopped unexpectedly"), std::string::npos) << text;
  EXPECT_NE(text.find("Reload"), std::string::npos) << text;
  EXPECT_NE(text.find("Recording in progress"), std::string::npos) << text << file_contents(log());
  EXPECT_EQ(loads(3, 3s).size(), 2u) << "a second death must not reload the page";

  // "Stop and save" comes first on the page.
  speak();
  type({"Tab", "Return"});
  text = page_text("Saved veltro-recording-");
  auto saved = text.find("Saved veltro-recording-");
  ASSERT_NE(saved, std::string::npos) << text;
  auto name = text.substr(saved + 6, text.find(".wav", saved) + 4 - saved - 6);
  ASSERT_TRUE(fs::exists(dir_ / name)) << name;
  // One second and a half of tone at 48 kHz, 16-bit mono, at least; a header alone would be 44 bytes.
  EXPECT_GT(fs::file_size(dir_ / name), 44u + 48000u * 2u) << name;
}

TEST_F(Recovery, TheBuiltInPageLeadsBackAndAHungPageIsEnded) {
  // With the recording saved, the built-in page's first button is "Reload".
  type({"Tab", "Return"});
  auto loaded = loads(3, 30s);
  ASSERT_EQ(loaded.size(), 3u) << file_contents(log());
  EXPECT_EQ(loaded[2], R"({"ok":null})") << "the saved recording was stopped; the page starts a new one";

  signal_page(SIGSTOP);
  // Clicks and keys go unanswered; after 10 s the shell ends the process and offers a reload.
  auto text = page_text("The page is not responding", 60s);
  EXPECT_NE(text.find("The page is not responding"), std::string::npos) << text << file_contents(log());
  EXPECT_NE(text.find("Reload"), std::string::npos) << text;
  EXPECT_NE(text.find("Recording in progress"), std::string::npos) << text;
}

TEST_F(Recovery, EndedBySigtermItKeepsTheRecordingForTheNextStart) {
  // The desktop session ends the application this way: it quits through its normal exit, and the
  // recording the page started keeps its journal, which the next start turns into a recording file.
  kill(app_, SIGTERM);
  EXPECT_EQ(wait_exit(app_, 30s), 0);
  app_ = launch();
  ASSERT_GT(app_, 0);
  EXPECT_TRUE(wait_log("[veltro-audio] recovered an interrupted recording: ", 1, 30s)) << file_contents(log());
}

}  // namespace
