// The page's menus in the real window under a window manager on a virtual display: its menu bar above
// the page and a popup at a point of the page, each chosen from the keyboard as a user would, the choice
// reaching the page.
#include <gtest/gtest.h>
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

class Menus : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(page_address_is_ours()) << "another server listens on 127.0.0.1:3000";
    dir_ = fresh_test_dir("veltro-menus");
    report_ = dir_ / "report.jsonl";
    std::ofstream(report_).flush();
    auto& stage = stage_.emplace();
    display_ = start_virtual_display(stage);
    ASSERT_FALSE(display_.empty());
    // Focus for the keys is the window manager's.
    window_manager_ = stage.spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + display_}, (dir_ / "wm.log").string());
    ASSERT_GT(window_manager_, 0);
    bus_ = start_session_bus(stage);
    ASSERT_FALSE(bus_.empty());
    server_ = start_page_server(stage, VELTRO_E2E_SERVER, VELTRO_E2E_PAGES, report_, {"127.0.0.1:3000"});
    ASSERT_GT(server_, 0);
    app_ = stage.spawn(
        {VELTRO_E2E_APP},
        {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_, "XDG_STATE_HOME=" + (dir_ / "state").string(),
         "XDG_DATA_HOME=" + (dir_ / "data").string(), "XDG_CACHE_HOME=" + (dir_ / "cache").string()},
        (dir_ / "app.log").string());
    ASSERT_GT(app_, 0);
    ASSERT_EQ(reported(report_, "ready", 30s), R"({"ok":{"bar":1,"popup":2}})") << file_contents(dir_ / "app.log");
  }

  static void TearDownTestSuite() {
    stage_.reset();
    fs::remove_all(dir_);
  }

  // Runs xdotool on the display to its end (ended after 10 s); true when it succeeded.
  static bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    pid_t pid = spawn(args, {"DISPLAY=" + display_});
    auto status = wait_exit(pid, 10s);
    if (!status) stop(pid);
    return status == 0;
  }

  // The main window, active, with the keyboard.
  static std::string main_window() {
    auto out = dir_ / "windows";
    pid_t pid =
        spawn({"xdotool", "search", "--onlyvisible", "--name", "^Veltro$"}, {"DISPLAY=" + display_}, out.string());
    wait_exit(pid, 10s);
    std::string id = first_line_of(out);
    if (!id.empty()) xdotool({"windowactivate", "--sync", id});
    return id;
  }

  static inline fs::path dir_;
  static inline fs::path report_;
  static inline std::optional<Stage> stage_;
  static inline std::string display_;
  static inline std::string bus_;
  static inline pid_t window_manager_ = -1;
  static inline pid_t server_ = -1;
  static inline pid_t app_ = -1;
};

TEST_F(Menus, ChoicesFromTheMenuBarAndAPopupReachThePage) {
  const std::string window = main_window();
  ASSERT_FALSE(window.empty());
  // F10 opens the bar's first menu; its first item is then chosen.
  ASSERT_TRUE(xdotool({"key", "--delay", "300", "F10", "Down", "Return"}));
  EXPECT_EQ(reported(report_, "chosen save", 10s), R"({"ok":{"menu":1,"item":"save"}})")
      << file_contents(dir_ / "app.log");

  // The page's button pops its menu up; a check item reports its new state.
  ASSERT_TRUE(xdotool({"mousemove", "--window", window, "300", "150", "click", "1"}));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(xdotool({"key", "--delay", "300", "Down", "Return"}));
  EXPECT_EQ(reported(report_, "chosen mute", 10s), R"({"ok":{"menu":2,"item":"mute","checked":true}})")
      << file_contents(dir_ / "app.log");
}

}  // namespace
