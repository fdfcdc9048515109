// The page's window reads and window events: the application in the development configuration under a
// window manager on a virtual display. Every read answers, the monitor list has the virtual screen; a
// resize, a move and a change of focus made by another program, the window scale doubled and given back
// (a settings daemon) and the desktop turning dark and light again (a settings portal on the private
// bus) reach the listening page; a frame of another origin is refused, its listening too. The steps
// build on each other, in order.
#include <gtest/gtest.h>
#include <signal.h>
#include <simdjson.h>

#include <string>
#include <vector>

#include "file_contents.h"
#include "harness.h"
#include "processes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltro::e2e;
using namespace veltro::fakes;
using veltro::fakes::file_contents;

class WindowReads : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(page_address_is_ours()) << "another server listens on 127.0.0.1:3000";
    dir_ = fresh_test_dir("veltro-window-reads");
    report_ = dir_ / "report.jsonl";
    std::ofstream(report_).flush();
    auto& stage = stage_.emplace();
    display_ = start_virtual_display(stage);
    ASSERT_FALSE(display_.empty());
    // The desktop's window scale, as a settings daemon tells X11 programs.
    write_text(scaling().c_str(), "Gdk/WindowScalingFactor 1\n");
    settings_daemon_ = stage.spawn({"xsettingsd", "-c", scaling().string()}, {"DISPLAY=" + display_},
                                   (dir_ / "xsettingsd.log").string());
    ASSERT_GT(settings_daemon_, 0);
    // Moving a window and the work area are the window manager's.
    window_manager_ = stage.spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + display_}, (dir_ / "wm.log").string());
    ASSERT_GT(window_manager_, 0);
    bus_ = start_session_bus(stage);
    ASSERT_FALSE(bus_.empty());
    portal_ = stage.spawn({"/usr/bin/python3", VELTRO_E2E_SETTINGS_PORTAL}, {"DBUS_SESSION_BUS_ADDRESS=" + bus_},
                          (dir_ / "portal.log").string());
    ASSERT_GT(portal_, 0);
    // The application asks the portal once, at start.
    for (int i = 0; i < 200 && first_line_of(dir_ / "portal.log") != "ready"; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(first_line_of(dir_ / "portal.log"), "ready") << file_contents(dir_ / "portal.log");
    server_ =
        start_page_server(stage, VELTRO_E2E_SERVER, VELTRO_E2E_PAGES, report_, {"127.0.0.1:3000", "127.0.0.2:3000"});
    ASSERT_GT(server_, 0);
    app_ = stage.spawn({VELTRO_E2E_APP},
                       {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_, "TMPDIR=" + dir_.string(),
                        "XDG_STATE_HOME=" + (dir_ / "state").string(), "XDG_DATA_HOME=" + (dir_ / "data").string(),
                        "XDG_CACHE_HOME=" + (dir_ / "cache").string()},
                       log().string());
    ASSERT_GT(app_, 0);
  }

  static void TearDownTestSuite() {
    stage_.reset();
    fs::remove_all(dir_);
  }

  static fs::path log() { return dir_ / "app.log"; }
  static fs::path scaling() { return dir_ / "xsettingsd.conf"; }

  // Runs xdotool on the display to its end (ended after 10 s); its output, empty when it failed.
  static std::string xdotool(std::vector<std::string> args) {
    auto out = dir_ / "xdotool.out";
    fs::remove(out);
    args.insert(args.begin(), "xdotool");
    pid_t pid = spawn(args, {"DISPLAY=" + display_}, out.string());
    auto status = wait_exit(pid, 10s);
    if (!status) stop(pid);
    return status == 0 ? file_contents(out) + " " : "";
  }

  static std::string main_window() {
    auto ids = xdotool({"search", "--onlyvisible", "--name", "^Veltro$"});
    return ids.substr(0, ids.find_first_of("\n "));
  }

  // Every outcome reported under `name` so far, as compact JSON.
  static std::vector<std::string> all_reported(std::string_view name) {
    std::vector<std::string> outcomes;
    std::ifstream in(report_);
    simdjson::dom::parser parser;
    for (std::string line; std::getline(in, line);) {
      simdjson::dom::element entry;
      std::string_view got;
      if (parser.parse(line).get(entry) || entry["name"].get_string().get(got) || got != name) continue;
      outcomes.push_back(simdjson::minify(entry["outcome"].value_unsafe()));
    }
    return outcomes;
  }

  // Waits until `name` was reported with exactly `outcome`.
  static bool wait_reported(std::string_view name, std::string_view outcome, std::chrono::seconds limit = 20s) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (std::ranges::count(all_reported(name), outcome) > 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  static std::string reports_of(std::string_view name) {
    std::string all;
    for (const auto& outcome : all_reported(name)) all += outcome + "\n";
    return all;
  }

  static inline fs::path dir_;
  static inline fs::path report_;
  static inline std::optional<Stage> stage_;
  static inline std::string display_;
  static inline std::string bus_;
  static inline pid_t settings_daemon_ = -1;
  static inline pid_t window_manager_ = -1;
  static inline pid_t portal_ = -1;
  static inline pid_t server_ = -1;
  static inline pid_t app_ = -1;
};

TEST_F(WindowReads, EveryReadAnswers) {
  auto reads = reported(report_, "reads", 30s);
  ASSERT_TRUE(reads) << file_contents(log());
  simdjson::dom::parser parser;
  simdjson::dom::element answers = parser.parse(*reads).value();
  auto text = [&](const char* key) { return simdjson::minify(answers[key].value()); };
  // X11 tells positions: the window's and the pointer's are points, not null.
  for (const char* key : {"innerPosition", "outerPosition", "cursorPosition"}) {
    EXPECT_TRUE(answers[key].is_object()) << key << ": " << *reads;
    EXPECT_TRUE(answers[key]["x"].is_int64()) << key << ": " << *reads;
  }
  EXPECT_EQ(text("title"), R"("Veltro")");
  EXPECT_EQ(text("isFullscreen"), "false");
  EXPECT_EQ(text("isMinimized"), "false");
  EXPECT_EQ(text("isVisible"), "true");
  EXPECT_EQ(text("isDecorated"), "true");
  EXPECT_EQ(text("isResizable"), "true");
  EXPECT_EQ(text("scaleFactor"), "1");
  EXPECT_EQ(text("theme"), R"("light")");
  EXPECT_EQ(text("windows"), R"(["main"])");
  EXPECT_EQ(text("webviews"),
            R"([{"label":"main","window":"main","position":{"x":0,"y":0},"size":)" + text("innerSize") + "}]");
  EXPECT_EQ(text("webviewPosition"), R"({"x":0,"y":0})");
  EXPECT_EQ(text("webviewSize"), text("innerSize"));
  EXPECT_TRUE(answers["isMaximized"].is_bool());
  EXPECT_TRUE(answers["isFocused"].is_bool());
  EXPECT_TRUE(answers["outerSize"]["width"].is_int64());
  // The virtual screen is the one monitor: primary, and the window's.
  ASSERT_TRUE(answers["availableMonitors"].is_array()) << *reads;
  ASSERT_EQ(answers["availableMonitors"].get_array().size(), 1u) << *reads;
  auto screen = answers["availableMonitors"].at(0);
  EXPECT_EQ(simdjson::minify(screen["position"].value()), R"({"x":0,"y":0})");
  EXPECT_EQ(simdjson::minify(screen["size"].value()), R"({"width":1600,"height":1000})");
  EXPECT_EQ(simdjson::minify(screen["scaleFactor"].value()), "1");
  EXPECT_TRUE(screen["workArea"]["size"]["width"].is_int64());
  EXPECT_EQ(text("primaryMonitor"), simdjson::minify(screen.value()));
  EXPECT_EQ(text("currentMonitor"), simdjson::minify(screen.value()));
}

TEST_F(WindowReads, ResizesAndMovesReachTheListeningPage) {
  auto window = main_window();
  ASSERT_FALSE(window.empty());
  ASSERT_FALSE(xdotool({"windowsize", "--sync", window, "900", "700"}).empty());
  EXPECT_TRUE(wait_reported("window://resized", R"({"width":900,"height":700})")) << reports_of("window://resized");
  auto moves = all_reported("window://moved").size();
  ASSERT_FALSE(xdotool({"windowmove", "--sync", window, "123", "77"}).empty());
  for (auto end = std::chrono::steady_clock::now() + 20s;
       all_reported("window://moved").size() == moves && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(100ms);
  auto moved = all_reported("window://moved");
  ASSERT_GT(moved.size(), moves) << file_contents(log());
  simdjson::dom::parser parser;
  EXPECT_TRUE(parser.parse(moved.back())["x"].is_int64()) << moved.back();
}

// Minimised, the window loses the keyboard; brought back, it has it again.
TEST_F(WindowReads, FocusChangesReachTheListeningPage) {
  auto window = main_window();
  ASSERT_FALSE(window.empty());
  ASSERT_FALSE(xdotool({"windowminimize", "--sync", window}).empty());
  EXPECT_TRUE(wait_reported("window://focus-changed", R"({"focused":false})")) << reports_of("window://focus-changed");
  ASSERT_FALSE(xdotool({"windowactivate", "--sync", window}).empty());
  EXPECT_TRUE(wait_reported("window://focus-changed", R"({"focused":true})")) << reports_of("window://focus-changed");
}

// The portal's preference overrides GTK's light default; each change is told to every listening page.
TEST_F(WindowReads, ThemeChangesReachTheListeningPage) {
  kill(portal_, SIGUSR1);
  EXPECT_TRUE(wait_reported("window://theme-changed", R"("dark")")) << reports_of("window://theme-changed");
  kill(portal_, SIGUSR1);
  EXPECT_TRUE(wait_reported("window://theme-changed", R"("light")")) << reports_of("window://theme-changed");
}

// The desktop doubles its window scale (as on a move to a denser monitor) and gives it back.
TEST_F(WindowReads, ScaleChangesReachTheListeningPage) {
  write_text(scaling().c_str(), "Gdk/WindowScalingFactor 2\n");
  kill(settings_daemon_, SIGHUP);
  EXPECT_TRUE(wait_reported("window://scale-changed", R"({"scaleFactor":2})")) << reports_of("window://scale-changed");
  write_text(scaling().c_str(), "Gdk/WindowScalingFactor 1\n");
  kill(settings_daemon_, SIGHUP);
  EXPECT_TRUE(wait_reported("window://scale-changed", R"({"scaleFactor":1})")) << reports_of("window://scale-changed");
}

TEST_F(WindowReads, AnotherOriginIsRefusedEachGroup) {
  EXPECT_EQ(reported(report_, "foreign window", 20s),
            R"({"err":"Command shell:window.available_monitors not allowed by ACL"})");
  EXPECT_EQ(reported(report_, "foreign webview", 20s), R"({"err":"Command shell:webview.all not allowed by ACL"})");
  // Nor may it listen to the window's events: they would tell it about the window it sits in.
  EXPECT_EQ(reported(report_, "foreign listen", 20s), R"({"err":"Command shell:event.listen not allowed by ACL"})");
}

}  // namespace
