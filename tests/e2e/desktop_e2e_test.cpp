// The real application under a virtual display and a private session bus, on pages served at
// 127.0.0.1:3000 that report each outcome back as one JSON line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <simdjson.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "notification_server.h"
#include "processes.h"
#include "test_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltro::e2e;
using namespace veltro::fakes;

class Desktop : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fresh_test_dir("veltro-e2e");
    report_ = dir_ / "report.jsonl";
    std::ofstream(report_).flush();

    // Port 3000 and the other addresses of the pages are this test's alone.
    ASSERT_TRUE(page_address_is_ours()) << "another server listens on 127.0.0.1:3000";
    auto& stage = stage_.emplace();
    display_ = start_test_display(stage, dir_, VELTRO_E2E_ACTIVATION_TOKEN);
    ASSERT_NE(display_, nullptr) << "no display; see " << dir_;

    bus_address_ = start_session_bus(stage);
    ASSERT_FALSE(bus_address_.empty());

    // The notification server for the tests on the same bus.
    ASSERT_GT(start_notification_server(stage, VELTRO_E2E_NOTIFICATION_SERVER, bus_address_, notifications_log(),
                                        dir_ / "notifier.out"),
              0);

    install_browser();
    // Something of the user's that web content must not see, in the home folder and among the caches.
    fs::create_directories(dir_ / "home");
    std::ofstream(dir_ / "home" / "private.txt") << "the user's own\n";
    fs::create_directories(dir_ / "cache" / "thumbnails");
    std::ofstream(dir_ / "cache" / "thumbnails" / "private.png") << "a picture of the user's\n";
    serve_pages();
    // Started as a launcher starts it.
    app_ = launch({}, display_->launch_environment());
    ASSERT_GT(app_, 0);
    ASSERT_TRUE(wait_for("ready").has_value()) << "the test page never reported; see " << (dir_ / "app.log");
  }

  static void TearDownTestSuite() {
    stage_.reset();
    fs::remove_all(dir_);
  }

  static void serve_pages() {
    server_ = start_page_server(*stage_, VELTRO_E2E_SERVER, VELTRO_E2E_PAGES, report_,
                                {"127.0.0.1:3000", "127.0.0.1:3001", "127.0.0.2:3000"});
    ASSERT_GT(server_, 0);
  }

  // The user's default browser for http(s) links, as the desktop's launcher finds it: a script that
  // writes each address it is given as a line of browser.log.
  static void install_browser() {
    fs::create_directories(dir_ / "data" / "applications");
    fs::create_directories(dir_ / "config");
    auto script = dir_ / "browser.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << (dir_ / "browser.log") << "\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(dir_ / "data" / "applications" / "veltro-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(dir_ / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=veltro-test-browser.desktop\n"
        << "x-scheme-handler/https=veltro-test-browser.desktop\n";
  }

  // `launcher` is what the program that starts the application adds to its environment.
  static pid_t launch(std::vector<std::string> args, const std::vector<std::string>& launcher = {}) {
    args.insert(args.begin(), VELTRO_E2E_APP);
    // Recording journals and the web profile stay in the test's directory, away from the user's own.
    auto env = private_user_environment(dir_, {"DBUS_SESSION_BUS_ADDRESS=" + bus_address_});
    for (const auto& list : {display_->environment(), launcher}) env.insert(env.end(), list.begin(), list.end());
    return stage_->spawn(args, env, (dir_ / "app.log").string());
  }

  static std::optional<std::string> wait_for(const std::string& name, std::chrono::milliseconds limit = 30s) {
    return reported(report_, name, limit);
  }

  static inline fs::path dir_;
  static inline fs::path report_;
  static inline std::optional<Stage> stage_;
  static inline TestDisplay* display_ = nullptr;
  static inline std::string bus_address_;
  static inline pid_t server_ = -1;
  static inline pid_t app_ = -1;

  static std::string notifications_log() { return (dir_ / "notifications.jsonl").string(); }

  // The Notify calls the notification server recorded, as compact JSON lines.
  static std::vector<std::string> notified() {
    std::vector<std::string> calls;
    std::ifstream in(notifications_log());
    simdjson::dom::parser parser;
    for (std::string line; std::getline(in, line);) {
      simdjson::dom::element entry;
      std::string_view method;
      if (parser.parse(line).get(entry) || entry["method"].get_string().get(method) || method != "Notify") continue;
      calls.push_back(simdjson::minify(entry));
    }
    return calls;
  }
};

TEST_F(Desktop, PageCallsGetExactAnswersAndRejectionStrings) {
  const std::map<std::string, std::string> expected = {
      {"capabilities", R"({"ok":{"system_audio_supported":true,"platform":"macos"}})"},
      {"unknown command", R"({"err":"Command no_such_command not allowed by ACL","type":"string"})"},
      {"wrong case", R"({"err":"Command Audio_Capture_Capabilities not allowed by ACL","type":"string"})"},
      // Not cut short at the NUL into a command the page may call.
      {"name with a NUL", R"({"err":"Command name with a NUL not allowed by ACL","type":"string"})"},
      {"missing key",
       R"({"err":"invalid args `micDeviceIndex` for command `audio_start_recording`: command audio_start_recording missing required key micDeviceIndex","type":"string"})"},
      {"levels without recording", R"({"err":"No active recording","type":"string"})"},
      {"title", R"({"ok":"Veltro"})"},
      {"inner size", R"({"ok":{"width":1280,"height":840}})"},
      {"version", R"({"ok":"0.1.0"})"},
      {"name", R"({"ok":"Veltro"})"},
      {"event round trip", R"({"ok":{"n":1}})"},
  };
  for (const auto& [name, outcome] : expected) EXPECT_EQ(wait_for(name), outcome) << name;
  auto mute = wait_for("mute null");
  ASSERT_TRUE(mute.has_value());
  EXPECT_THAT(*mute, ::testing::StartsWith(R"({"err":"invalid args `muted` for command `audio_set_mic_muted`: )"));
}

// The namespaces generated from the command rows keep every name pages already use, merged with the
// hand-written methods, all frozen.
TEST_F(Desktop, ThePageInterfaceKeepsItsNamesAndIsFrozen) {
  auto outcome = wait_for("page interface");
  ASSERT_TRUE(outcome.has_value());
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  ASSERT_FALSE(parser.parse(*outcome).get(root)) << *outcome;
  bool frozen = false;
  simdjson::dom::array list;
  ASSERT_FALSE(root["ok"]["frozen"].get(frozen));
  ASSERT_FALSE(root["ok"]["methods"].get(list));
  EXPECT_TRUE(frozen) << *outcome;
  std::vector<std::string> methods;
  for (simdjson::dom::element method : list) methods.emplace_back(std::string_view(method));
  EXPECT_THAT(methods, ::testing::IsSupersetOf<std::vector<std::string>>({
                           "invoke",
                           "event.listen",
                           "event.once",
                           "event.unlisten",
                           "event.emit",
                           "event.emitTo",
                           "app.getName",
                           "app.getVersion",
                           "app.getIdentifier",
                           "window.title",
                           "window.innerSize",
                           "window.outerSize",
                           "window.innerPosition",
                           "window.outerPosition",
                           "window.isMaximized",
                           "window.isMinimized",
                           "window.isFocused",
                           "window.isVisible",
                           "window.scaleFactor",
                           "window.toggleMaximize",
                           "webview.toggleDevtools",
                           "deepLink.getCurrent",
                           "deepLink.onOpenUrl",
                           "notification.isPermissionGranted",
                           "notification.requestPermission",
                           "notification.sendNotification",
                           "menu.create",
                           "menu.popup",
                           "menu.setAsWindowMenu",
                           "tray.create",
                           "tray.setMenu",
                           "tray.remove",
                       }))
      << *outcome;
}

TEST_F(Desktop, EachFrameIsJudgedByItsOwnOrigin) {
  const std::string allowed = R"({"ok":{"system_audio_supported":true,"platform":"macos"}})";
  const std::string refused = R"({"err":"Command audio_capture_capabilities not allowed by ACL","type":"string"})";
  const std::map<std::string, std::string> expected = {
      {"same-origin frame", allowed},
      {"ip frame", allowed},
      {"port 3001 frame", refused},
      {"unrelated host frame", refused},
  };
  for (const auto& [name, outcome] : expected) EXPECT_EQ(wait_for(name), outcome) << name;
}

TEST_F(Desktop, TheReminderReachesTheNotificationServer) {
  // This build is not inside an application bundle: both permission commands answer true and the
  // reminder goes out through the fallback library.
  EXPECT_EQ(wait_for("permission granted"), R"({"ok":true})");
  EXPECT_EQ(wait_for("permission request"), R"({"ok":true})");
  EXPECT_EQ(wait_for("reminder"), R"({"ok":null})");
  auto calls = notified();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find(R"("summary":"Recording","body":"This call is being recorded")"), std::string::npos)
      << calls[0];
}

TEST_F(Desktop, BuiltinFilesAreServedByExactPath) {
  EXPECT_EQ(wait_for("built-in logo"), R"({"ok":[958,185]})");
  EXPECT_EQ(wait_for("built-in absent"), R"({"err":"load failed"})");
}

TEST_F(Desktop, NewWindowsForWebPagesElsewhereOpenInTheBrowser) {
  if (!display_->has_pointer()) GTEST_SKIP() << "no pointer on " << display_->name();
  const auto windows = display_->windows_on_screen("Veltro");
  // Before any popup covers the main window: window.open of a foreign page, a foreign link with a
  // new-window target, window.open of a file.
  display_->click(800, 300);
  display_->click(800, 500);
  display_->click(800, 700);
  EXPECT_EQ(lines_of(dir_ / "browser.log", "", 2),
            (std::vector<std::string>{"https://foreign.test/from-window-open", "https://foreign.test/from-link"}));
  EXPECT_EQ(lines_of(dir_ / "app.log", "[veltro] new window", 1),
            (std::vector<std::string>{"[veltro] new window refused: file:///etc/hostname"}));
  EXPECT_EQ(display_->windows_on_screen("Veltro"), windows);
}

TEST_F(Desktop, AWindowOtherThanMainIsRefusedAndItsForeignPageGetsNoEvents) {
  // A click lets the page open a window of its own origin; it gets a label of its own, then navigates
  // to a foreign page, which tries to listen, and the main page broadcasts.
  if (!display_->has_pointer()) GTEST_SKIP() << "no pointer on " << display_->name();
  display_->click(200, 100);
  EXPECT_EQ(wait_for("popup window"),
            R"({"err":"Command audio_capture_capabilities not allowed by ACL","type":"string"})");
  EXPECT_EQ(wait_for("popup foreign listen"), R"({"err":"Command shell:event.listen not allowed by ACL"})");
  EXPECT_EQ(wait_for("main got broadcast"), R"({"ok":{"n":2}})");
  EXPECT_EQ(wait_for("popup foreign got broadcast", 2s), std::nullopt);
}

TEST_F(Desktop, WebContentRunsInItsSandboxAndCannotSeeTheHomeFolderNorTheCaches) {
  ASSERT_EQ(wait_for("capabilities"), R"({"ok":{"system_audio_supported":true,"platform":"macos"}})");
  auto web = descendants_named(app_, "WebKitWebProces");
  ASSERT_FALSE(web.empty());
  auto app = "/proc/" + std::to_string(app_);
  for (pid_t pid : web) {
    auto proc = "/proc/" + std::to_string(pid);
    // WebKit keeps the IPC namespace shared: the display's shared memory lives there.
    for (const char* ns : {"mnt", "pid", "net", "uts"}) {
      EXPECT_NE(fs::read_symlink(proc + "/ns/" + ns), fs::read_symlink(app + "/ns/" + ns)) << ns << " of " << pid;
    }
    for (const auto& secret : {dir_ / "home" / "private.txt", dir_ / "cache" / "thumbnails" / "private.png"}) {
      EXPECT_TRUE(fs::exists(fs::path(app) / "root" / secret.relative_path()));
      EXPECT_FALSE(fs::exists(fs::path(proc) / "root" / secret.relative_path())) << secret << " seen by " << pid;
    }
  }
  EXPECT_EQ(lines_of(dir_ / "app.log", "[veltro] web content runs without", 1, 100ms), std::vector<std::string>{});
}

// The launcher's token is the application's alone: the processes it starts do not inherit it.
TEST_F(Desktop, TheLaunchersTokenStaysWithTheApplication) {
  ASSERT_TRUE(wait_for("capabilities").has_value());
  for (const char* name : {"WebKitWebProces", "WebKitNetworkPr"}) {
    auto pids = descendants_named(app_, name);
    ASSERT_FALSE(pids.empty()) << name;
    for (pid_t pid : pids) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
      for (std::string entry; std::getline(in, entry, '\0');)
        EXPECT_FALSE(entry.starts_with("XDG_ACTIVATION_TOKEN=")) << name << " " << pid;
    }
  }
}

// Docks match a window to its desktop entry, installed under the bundle id, by the name the display
// server knows it by.
TEST_F(Desktop, TheWindowGoesByTheDesktopEntrysName) {
  ASSERT_TRUE(wait_for("capabilities").has_value());
  EXPECT_EQ(display_->application_id("Veltro"), VELTRO_E2E_BUNDLE_ID);
}

TEST_F(Desktop, SecondLaunchHandsOverItsLinkAndBringsTheHiddenWindowBack) {
  EXPECT_EQ(wait_for("no link yet"), R"({"ok":null})");
  // Every window of the application (the main one and any the page opened) goes off the screen.
  display_->take_off_screen("Veltro");
  ASSERT_EQ(display_->windows_on_screen("Veltro"), 0);

  pid_t second = launch({"veltro://join/42", "--some-flag"}, display_->launch_environment());
  ASSERT_GT(second, 0);
  EXPECT_EQ(wait_exit(second, 30s), 0);
  EXPECT_EQ(wait_for("deep link"), R"({"ok":["veltro://join/42"]})");
  EXPECT_EQ(wait_for("current link"), R"({"ok":["veltro://join/42"]})");
  EXPECT_EQ(wait_for("visible after second launch"), R"({"ok":true})");
  EXPECT_EQ(wait_for("minimized after second launch"), R"({"ok":false})");
  // Only the main window is shown again, in front, and no new one was created.
  EXPECT_EQ(display_->windows_on_screen("Veltro"), 1);
  EXPECT_TRUE(display_->has_focus("Veltro"));
  // The first instance is still serving.
  EXPECT_EQ(wait_exit(app_, 0ms), std::nullopt);
}

// With its server gone, a page that has to load again gets the built-in page in its place, and comes back in
// the same window once the server answers.
TEST_F(Desktop, OutOfReachTheBuiltInPageStandsInUntilTheServerAnswersAgain) {
  ASSERT_TRUE(wait_for("ready").has_value());
  stage_->stop(server_);
  // A page whose content process dies is loaded again, which now fails.
  for (pid_t pid : descendants_named(app_, "WebKitWebProces")) kill(pid, SIGKILL);
  EXPECT_EQ(
      lines_of(dir_ / "app.log", "[veltro-shell] showing the built-in page (no-answer) for http://localhost:3000/", 1)
          .size(),
      1u);
  fs::resize_file(report_, 0);
  serve_pages();
  EXPECT_EQ(wait_for("ready", 60s), R"({"ok":true})");
  EXPECT_FALSE(lines_of(dir_ / "app.log", "[veltro-shell] trying http://localhost:3000/ again", 1).empty());
  EXPECT_EQ(display_->windows_on_screen("Veltro"), 1);
}

TEST_F(Desktop, AForeignPageInMainGetsNoDeepLinkNorCommands) {
  // The page follows this link to a foreign site in the main window, which then listens for links.
  ASSERT_EQ(wait_exit(launch({"veltro://leave"}), 30s), 0);
  EXPECT_EQ(wait_for("main foreign listen"), R"({"err":"Command shell:event.listen not allowed by ACL"})");
  EXPECT_EQ(wait_for("main foreign deep link listen"), R"({"err":"Command shell:event.listen not allowed by ACL"})");
  EXPECT_EQ(wait_for("kept invoke"), R"({"err":"Command shell:app.name not allowed by ACL"})");
  ASSERT_EQ(wait_for("framed in foreign listening"), R"({"ok":true})");

  ASSERT_EQ(wait_exit(launch({"veltro://join/7?code=secret"}), 30s), 0);
  // One of our own pages framed in it gets the link; the foreign page itself gets nothing.
  EXPECT_EQ(wait_for("framed in foreign got deep link"), R"({"ok":["veltro://join/7?code=secret"]})");
  EXPECT_EQ(wait_for("main foreign got deep link", 2s), std::nullopt);
}

}  // namespace
