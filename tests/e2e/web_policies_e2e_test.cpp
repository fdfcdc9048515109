// The application's answers to what a page asks of the browser: downloads land in the user's download
// folder under safe names with a notification each, and permission requests get the table's answers.
// The real application runs under a virtual display, a private session bus with the test notification
// server, and a home folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "notification_server.h"
#include "processes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltro::e2e;
using namespace veltro::fakes;

class WebPolicies : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(page_address_is_ours()) << "another server listens on 127.0.0.1:3000";
    dir_ = fresh_test_dir("veltro-e2e-policies");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "config");
    std::ofstream(dir_ / "report.jsonl").flush();
    // The desktop's own name for the download folder, and a file of the user's already there.
    std::ofstream(dir_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
    fs::create_directories(downloads());
    std::ofstream(downloads() / "existing.txt") << "the user's own\n";
    install_file_manager();

    auto& stage = stage_.emplace();
    display_ = start_virtual_display(stage);
    ASSERT_FALSE(display_.empty());
    bus_address_ = start_session_bus(stage);
    ASSERT_FALSE(bus_address_.empty());

    // The notification server for the tests on the same bus.
    ASSERT_GT(start_notification_server(stage, VELTRO_E2E_NOTIFICATION_SERVER, bus_address_,
                                        dir_ / "notifications.jsonl", dir_ / "notifier.out"),
              0);

    ASSERT_GT(start_page_server(stage, VELTRO_E2E_SERVER, VELTRO_E2E_PAGES, dir_ / "report.jsonl",
                                {"127.0.0.1:3000", "127.0.0.2:3000"}),
              0);
    ASSERT_GT(launch({}), 0);
  }

  static void TearDownTestSuite() {
    stage_.reset();
    fs::remove_all(dir_);
  }

  // The user's file manager, as the desktop's launcher finds it: a script that writes each address it
  // is given as a line of opened.log.
  static void install_file_manager() {
    fs::create_directories(dir_ / "data" / "applications");
    auto script = dir_ / "files.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << (dir_ / "opened.log") << "\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(dir_ / "data" / "applications" / "veltro-test-files.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test files\nExec=" << script.string()
        << " %u\nMimeType=inode/directory;\n";
    std::ofstream(dir_ / "config" / "mimeapps.list")
        << "[Default Applications]\ninode/directory=veltro-test-files.desktop\n";
  }

  static pid_t launch(std::vector<std::string> args) {
    args.insert(args.begin(), VELTRO_E2E_APP);
    // German has no dictionary on the test machine: spell checking keeps American English only.
    return stage_->spawn(
        args,
        private_user_environment(
            dir_, {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_address_, "LANGUAGE=de_DE:en_US"}),
        (dir_ / "app.log").string());
  }

  // The engine asks for some permissions only after a click: the test pages are one big button.
  static void click() {
    wait_exit(spawn({"xdotool", "mousemove", "640", "400", "click", "1"}, {"DISPLAY=" + display_}), 10s);
  }

  static fs::path downloads() { return dir_ / "home" / "Fetched"; }

  static std::optional<std::string> wait_for(const std::string& name) {
    return reported(dir_ / "report.jsonl", name, 30s);
  }

  // The download folder's files and their contents, once it holds `count` of them and nothing partial.
  static std::map<std::string, std::string> downloaded(std::size_t count) {
    std::map<std::string, std::string> files;
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      files.clear();
      bool partial = false;
      for (const auto& entry : fs::directory_iterator(downloads())) {
        std::ifstream in(entry.path());
        files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
        partial = partial || entry.path().extension() == ".part";
      }
      if (files.size() >= count && !partial) break;
      std::this_thread::sleep_for(100ms);
    }
    return files;
  }

  // What the page server's GET /slow?n=N answers.
  static std::string slow_answer(int n) {
    std::string body;
    for (int line = 0; line < 1000; ++line) body += "slow " + std::to_string(n) + "\n";
    return body;
  }

  // What the download folder holds once the page's downloads are done.
  static std::map<std::string, std::string> expected_downloads() {
    const std::string served = "the server's file\n";
    return {
        {"report.txt", served},                // an attachment, named by the server
        {"saved.txt", served},                 // <a download>
        {"blob.txt", "from a blob\n"},         // a blob: address
        {"data.txt", "from data\n"},           // a data: address
        {"bashrc", served},                    // "../../.bashrc": no path, no hidden file
        {"existing.txt", "the user's own\n"},  // never overwritten...
        {"existing (1).txt", served},          // ...the download takes the next free name
        {"same.txt", slow_answer(1)},          // two at once under one name: the second sees the first's
        {"same (1).txt", slow_answer(2)},      // partial file and takes the next free name
        {"taken.txt", users_late_file},        // saved by the user while a download of that name ran...
        {"taken (1).txt", slow_answer(3)},     // ...which then takes the next free name
    };
  }
  static constexpr const char* users_late_file = "the user's, saved meanwhile\n";

  static inline fs::path dir_;
  static inline std::string display_;
  static inline std::string bus_address_;
  static inline std::optional<Stage> stage_;
};

TEST_F(WebPolicies, DownloadsLandUnderSafeNamesWithANotificationEach) {
  // The user saves a file under the name of a download that is on its way.
  bool seen = false;
  for (auto end = std::chrono::steady_clock::now() + 30s; !seen && std::chrono::steady_clock::now() < end;) {
    seen = fs::exists(downloads() / "taken.txt.part");
    if (!seen) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(seen) << "the download of taken.txt never started";
  std::ofstream(downloads() / "taken.txt") << users_late_file;

  const auto expected = expected_downloads();
  EXPECT_EQ(downloaded(expected.size()), expected);

  auto notices = lines_of(dir_ / "notifications.jsonl", "", 9);
  std::vector<std::string> summaries;
  for (const auto& notice : notices) {
    auto at = notice.find(R"("summary": "Downloaded )");
    ASSERT_NE(at, std::string::npos) << notice;
    summaries.push_back(notice.substr(at + 12, notice.find('"', at + 12) - at - 12));
    EXPECT_NE(notice.find(R"("app_name": "Veltro")"), std::string::npos) << notice;
    // Clicking it opens the folder: the notification carries a default action.
    EXPECT_NE(notice.find(R"("actions": ["default", ""])"), std::string::npos) << notice;
  }
  std::ranges::sort(summaries);
  EXPECT_EQ(summaries,
            (std::vector<std::string>{"Downloaded bashrc", "Downloaded blob.txt", "Downloaded data.txt",
                                      "Downloaded existing (1).txt", "Downloaded report.txt", "Downloaded same (1).txt",
                                      "Downloaded same.txt", "Downloaded saved.txt", "Downloaded taken (1).txt"}));
  EXPECT_EQ(lines_of(dir_ / "app.log", "[veltro] downloaded ", 9).size(), 9u);

  // A click on the first notice opens the download folder in the user's file manager.
  pid_t click = spawn({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                       "/org/freedesktop/Notifications", "--method", "test.Notifications.InvokeAction", "1", "default"},
                      {"DBUS_SESSION_BUS_ADDRESS=" + bus_address_});
  EXPECT_EQ(wait_exit(click, 10s), 0);
  EXPECT_EQ(lines_of(dir_ / "opened.log", "", 1), (std::vector<std::string>{downloads().string()}));
}

TEST_F(WebPolicies, PermissionRequestsGetTheTablesAnswers) {
  EXPECT_EQ(wait_for("geolocation"), R"("error 1")");  // PERMISSION_DENIED
  click();
  EXPECT_EQ(wait_for("notifications"), R"("granted")");
  EXPECT_EQ(wait_for("pointer lock"), R"("refused")");
  // Leave the downloads be first: the page goes elsewhere now.
  downloaded(expected_downloads().size());
  ASSERT_EQ(wait_exit(launch({"veltro://leave"}), 30s), 0);
  ASSERT_EQ(wait_for("foreign loaded"), "true");
  click();
  EXPECT_EQ(wait_for("foreign notifications"), R"("denied")");
  EXPECT_EQ(lines_of(dir_ / "app.log", "[veltro] permission", 4),
            (std::vector<std::string>{"[veltro] permission refused: geolocation for http://localhost:3000",
                                      "[veltro] permission granted: notifications for http://localhost:3000",
                                      "[veltro] permission refused: pointer lock for http://localhost:3000",
                                      "[veltro] permission refused: notifications for http://127.0.0.2:3000"}));
}

TEST_F(WebPolicies, SpellCheckingUsesTheUsersLanguagesThatHaveADictionary) {
  EXPECT_EQ(lines_of(dir_ / "app.log", "[veltro] spell checking", 1),
            (std::vector<std::string>{"[veltro] spell checking in en_US"}));
}

}  // namespace
