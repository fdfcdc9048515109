// The main window between runs and its keys: the application in the development configuration under a
// window manager on a virtual display, restarted by the test. Its size, maximised state and zoom come back,
// the keys reload and zoom, and quitting while a recording runs asks first. The steps build on each other,
// in order.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/bundle_id.h"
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

// What the page reports whenever it changes.
struct PageState {
  std::int64_t loads = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool maximized = false;
  double zoom = 0;
};

std::ostream& operator<<(std::ostream& out, const PageState& state) {
  return out << "load " << state.loads << " " << state.width << "x" << state.height
             << (state.maximized ? " maximized" : "") << " zoom " << state.zoom;
}

class Window : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(page_address_is_ours()) << "another server listens on 127.0.0.1:3000";
    dir_ = fresh_test_dir("veltro-window");
    report_ = dir_ / "report.jsonl";
    std::ofstream(report_).flush();
    auto& stage = stage_.emplace();
    display_ = start_virtual_display(stage);
    ASSERT_FALSE(display_.empty());
    // Maximising, the work area and closing a window are the window manager's.
    window_manager_ = stage.spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + display_}, (dir_ / "wm.log").string());
    ASSERT_GT(window_manager_, 0);
    bus_ = start_session_bus(stage);
    ASSERT_FALSE(bus_.empty());
    auto sound =
        veltro::testing::SoundDaemon::start(veltro::testing::ServerKind::pulseaudio, veltro::testing::standard_script);
    ASSERT_TRUE(sound.has_value()) << sound.error();
    sound_ = stage.keep(std::move(*sound));
    server_ = start_page_server(stage, VELTRO_E2E_SERVER, VELTRO_E2E_PAGES, report_, {"127.0.0.1:3000"});
    ASSERT_GT(server_, 0);
  }

  static void TearDownTestSuite() {
    stage_.reset();
    fs::remove_all(dir_);
  }

  static fs::path log() { return dir_ / "app.log"; }
  static fs::path state_file() { return dir_ / "state" / veltro::bundle_id / "window"; }

  // Starts the application; its state (window, journals) and recordings stay in the test's directory.
  static void launch() {
    app_ = stage_->spawn({VELTRO_E2E_APP},
                         {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_, "TMPDIR=" + dir_.string(),
                          "XDG_STATE_HOME=" + (dir_ / "state").string()},
                         log().string());
    ASSERT_GT(app_, 0);
  }

  // Runs a program on the display to its end (ended after 10 s); true when it succeeded.
  static bool run(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
    pid_t pid = spawn(args, {"DISPLAY=" + display_}, output);
    auto status = wait_exit(pid, 10s);
    if (!status) stop(pid);
    return status == 0;
  }

  // The windows named `name` (a regular expression) that are shown.
  static std::vector<std::string> windows(const std::string& name) {
    auto out = dir_ / "windows";
    fs::remove(out);
    run({"xdotool", "search", "--onlyvisible", "--name", name}, out.string());
    std::vector<std::string> ids;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) ids.push_back(line);
    return ids;
  }

  // Gives the main window the keyboard and types `keys`.
  static void type(const std::vector<std::string>& keys) {
    auto main = windows("^Veltro$");
    ASSERT_EQ(main.size(), 1u);
    ASSERT_TRUE(run({"xdotool", "windowactivate", "--sync", main[0]}));
    std::vector<std::string> args{"xdotool", "key", "--clearmodifiers", "--delay", "150"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_TRUE(run(args));
  }

  // Clicks the page's button number `row` (from 0, 200 pixels each).
  static void click_row(int row) {
    auto main = windows("^Veltro$");
    ASSERT_EQ(main.size(), 1u);
    ASSERT_TRUE(
        run({"xdotool", "mousemove", "--window", main[0], "300", std::to_string(100 + 200 * row), "click", "1"}));
  }

  // The last state the page reported, once it satisfies `want`.
  static std::optional<PageState> wait_state(const std::function<bool(const PageState&)>& want,
                                             std::chrono::seconds limit = 30s) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      std::ifstream in(report_);
      simdjson::dom::parser parser;
      std::optional<PageState> latest;
      for (std::string line; std::getline(in, line);) {
        simdjson::dom::element entry;
        std::string_view name;
        if (parser.parse(line).get(entry) || entry["name"].get_string().get(name) || name != "state") continue;
        auto outcome = entry["outcome"];
        latest = PageState{outcome["loads"].get_int64().value_unsafe(), outcome["width"].get_int64().value_unsafe(),
                           outcome["height"].get_int64().value_unsafe(), outcome["maximized"].get_bool().value_unsafe(),
                           outcome["zoom"].get_double().value_unsafe()};
      }
      if (latest && want(*latest)) return latest;
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  // The last state the page reported, for a failure's message.
  static std::string last_state() {
    auto any = wait_state([](const PageState&) { return true; }, 1s);
    if (!any) return "no state reported";
    std::ostringstream out;
    out << *any;
    return out.str();
  }

  // Waits until the file holds `part`.
  static bool wait_file(const fs::path& file, std::string_view part, std::chrono::seconds limit = 10s) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (file_contents(file).find(part) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Starts again on an empty report, so that the first state seen is the new run's.
  static void restart() {
    ASSERT_EQ(wait_exit(app_, 20s), 0) << file_contents(log());
    std::ofstream(report_, std::ios::trunc).flush();
    launch();
  }

  static inline fs::path dir_;
  static inline fs::path report_;
  static inline std::optional<Stage> stage_;
  static inline std::string display_;
  static inline std::string bus_;
  static inline pid_t window_manager_ = -1;
  static inline pid_t server_ = -1;
  static inline pid_t app_ = -1;
  static inline veltro::testing::SoundDaemon* sound_ = nullptr;
};

bool near(double a, double b) { return std::abs(a - b) < 0.015; }

TEST_F(Window, TheFirstStartHasTheDefaultSize) {
  launch();
  auto first = wait_state([](const PageState&) { return true; });
  ASSERT_TRUE(first) << file_contents(log());
  EXPECT_EQ(first->loads, 1);
  EXPECT_EQ(first->width, 1280);
  EXPECT_EQ(first->height, 840);
  EXPECT_FALSE(first->maximized);
  EXPECT_TRUE(near(first->zoom, 1.0)) << first->zoom;
}

TEST_F(Window, KeysReloadAndZoom) {
  // Each reload key loads the page again in the same tab.
  const std::vector<std::string> reload_keys{"ctrl+r", "F5", "ctrl+shift+r"};
  for (std::size_t i = 0; i < reload_keys.size(); ++i) {
    type({reload_keys[i]});
    const auto loads = static_cast<std::int64_t>(i) + 2;
    EXPECT_TRUE(wait_state([loads](const PageState& s) { return s.loads == loads; }))
        << reload_keys[i] << ": " << last_state();
  }
  struct Step {
    std::vector<std::string> keys;
    double zoom;
  };
  const Step steps[] = {
      {{"ctrl+equal"}, 1.1},
      {{"ctrl+plus", "ctrl+equal"}, 1.5},
      {{"ctrl+0"}, 1.0},
      {{"ctrl+minus", "ctrl+minus"}, 0.8},
      {{"ctrl+0", "ctrl+equal"}, 1.1},
  };
  for (const auto& step : steps) {
    type(step.keys);
    EXPECT_TRUE(wait_state([&](const PageState& s) { return near(s.zoom, step.zoom); }))
        << step.keys.front() << " to " << step.zoom << ": " << last_state();
  }
  // Ctrl and the wheel: one step out.
  click_row(2);
  ASSERT_TRUE(run({"xdotool", "keydown", "ctrl", "click", "5", "keyup", "ctrl"}));
  EXPECT_TRUE(wait_state([](const PageState& s) { return near(s.zoom, 1.0); })) << last_state();
  type({"ctrl+equal"});
  EXPECT_TRUE(wait_state([](const PageState& s) { return near(s.zoom, 1.1); })) << last_state();
}

TEST_F(Window, SizeAndZoomComeBackAfterAQuit) {
  ASSERT_TRUE(run({"xdotool", "search", "--onlyvisible", "--name", "^Veltro$", "windowsize", "1000", "700"}));
  ASSERT_TRUE(wait_state([](const PageState& s) { return s.width == 1000 && s.height == 700; })) << last_state();
  // Written a moment after the change, not only at the end.
  EXPECT_TRUE(wait_file(state_file(), "width 1000\nheight 700\nmaximized 0\nfullscreen 0\nzoom 1.1\n"))
      << file_contents(state_file());
  type({"ctrl+q"});
  restart();
  auto first = wait_state([](const PageState&) { return true; });
  ASSERT_TRUE(first) << file_contents(log());
  EXPECT_EQ(first->width, 1000);
  EXPECT_EQ(first->height, 700);
  EXPECT_FALSE(first->maximized);
  EXPECT_TRUE(near(first->zoom, 1.1)) << first->zoom;
}

TEST_F(Window, MaximisedComesBackAndKeepsTheSizeToReturnTo) {
  click_row(0);
  ASSERT_TRUE(wait_state([](const PageState& s) { return s.maximized; })) << last_state();
  type({"ctrl+q"});
  restart();
  auto first = wait_state([](const PageState& s) { return s.maximized; });
  ASSERT_TRUE(first) << last_state();
  EXPECT_GT(first->width, 1000);
  EXPECT_TRUE(wait_file(state_file(), "width 1000\nheight 700\nmaximized 1\n")) << file_contents(state_file());
  // Unmaximised, the window has its earlier size again.
  click_row(0);
  EXPECT_TRUE(wait_state([](const PageState& s) { return !s.maximized && s.width == 1000 && s.height == 700; }))
      << last_state();
}

TEST_F(Window, QuittingWhileRecordingAsksFirstAndKeepsTheRecording) {
  click_row(1);
  ASSERT_TRUE(wait_file(report_, R"({"name":"recording","outcome":{"ok":null}})")) << file_contents(report_);
  // Closing the window asks; Return keeps recording.
  type({"alt+F4"});
  for (int tries = 0; tries < 100 && windows("^Quit Veltro\\?$").empty(); ++tries) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(windows("^Quit Veltro\\?$").size(), 1u);
  run({"xdotool", "key", "--clearmodifiers", "Return"});
  for (int tries = 0; tries < 100 && !windows("^Quit Veltro\\?$").empty(); ++tries) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(windows("^Quit Veltro\\?$").empty());
  EXPECT_EQ(windows("^Veltro$").size(), 1u);
  EXPECT_EQ(wait_exit(app_, 0ms), std::nullopt);

  // Ctrl+Q asks too; this time the answer is quit.
  type({"ctrl+q"});
  for (int tries = 0; tries < 100 && windows("^Quit Veltro\\?$").empty(); ++tries) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(windows("^Quit Veltro\\?$").size(), 1u);
  run({"xdotool", "key", "--clearmodifiers", "alt+q"});
  restart();
  EXPECT_TRUE(wait_file(log(), "[veltro-audio] recovered an interrupted recording: ", 30s)) << file_contents(log());
}

}  // namespace
