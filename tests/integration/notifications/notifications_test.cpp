// The notification start-up and commands against a real session bus: each test starts its own bus and a
// small notification server (tests/…/notification_server.py) that records every
// call, then runs the test driver from inside an application bundle or from a plain directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/bundle_id.h"
#include "file_contents.h"
#include "notification_bus.h"
#include "processes.h"
#include "scoped_env.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A final newline adds no empty last entry, but empty lines in between are kept: "a\n\nb\n" gives
// "a", "", "b", and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Only our own lines: the bus daemon and the libraries may add noise of their own.
std::vector<std::string> veltro_lines(const std::string& text) {
  std::vector<std::string> out;
  for (auto& line : lines_of(text))
    if (line.starts_with("[veltro]")) out.push_back(line);
  return out;
}

struct DriverRun {
  int status;
  std::vector<std::string> answers;  // standard output, one line per command
  std::vector<std::string> lines;    // our diagnostic lines on standard error
};

// Where `place_driver` puts the executable, and with it whether the program takes itself for
// bundled (the first two) or not.
enum class Launch { bundle, installed, development };

class NotificationsTest : public ::testing::Test {
 protected:
  // `options` go to the server as they are (--invoke ACTION, --no-actions).
  void start_bus(const std::string& mode, bool markup = false, const std::vector<std::string>& options = {}) {
    std::vector<std::string> server_options;
    if (markup) server_options.emplace_back("--markup");
    server_options.insert(server_options.end(), options.begin(), options.end());
    bus_ = std::make_unique<testing::NotificationBus>(mode, dir_ / "server.log", server_options);
  }

  // Copies (not links: the launch kind follows the resolved path) the driver to where it is launched:
  // an application bundle, an installed prefix with our desktop entry, or a plain folder.
  fs::path place_driver(Launch launch) {
    const fs::path folder = launch == Launch::bundle      ? dir_ / "X.app" / "Contents" / "MacOS"
                            : launch == Launch::installed ? dir_ / "usr" / "bin"
                                                          : dir_ / "plain";
    fs::create_directories(folder);
    if (launch == Launch::installed) {
      fs::create_directories(dir_ / "usr" / "share" / "applications");
      std::ofstream(dir_ / "usr" / "share" / "applications" / (std::string(bundle_id) + ".desktop"))
          << "[Desktop Entry]\n";
    }
    // Copied beside and renamed into place: the file a previous run executed may still count as busy
    // for writing a moment after that process was reaped.
    fs::copy_file(NOTIFY_DRIVER, folder / "veltro.new", fs::copy_options::overwrite_existing);
    fs::rename(folder / "veltro.new", folder / "veltro");
    return folder / "veltro";
  }

  DriverRun run(Launch launch, const std::vector<std::string>& commands) {
    std::vector<std::string> argv{place_driver(launch).string()};
    argv.insert(argv.end(), commands.begin(), commands.end());
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    fs::remove(out);
    fs::remove(err);
    fakes::Stage stage;
    const pid_t pid =
        stage.add(fakes::spawn(argv, {"DBUS_SESSION_BUS_ADDRESS=" + bus_->address()}, out.string(), -1, err.string()));
    const int status = fakes::wait_exit(pid, std::chrono::seconds(30)).value_or(-1);
    const std::string stderr_text = fakes::file_contents(err);
    return {status, lines_of(fakes::file_contents(out)), veltro_lines(stderr_text)};
  }

  // The server's record of Notify calls (one JSON object per line).
  std::vector<std::string> notify_records() {
    std::vector<std::string> out;
    for (auto& line : lines_of(fakes::file_contents(dir_ / "server.log")))
      if (line.find("\"method\": \"Notify\"") != std::string::npos) out.push_back(line);
    return out;
  }
  // Matches the record's text, including the space after the colon. The closing quote in the
  // pattern keeps a method from matching a longer name that starts with it.
  int server_calls(const std::string& method) {
    int count = 0;
    for (auto& line : lines_of(fakes::file_contents(dir_ / "server.log")))
      count += line.find("\"method\": \"" + method + "\"") != std::string::npos;
    return count;
  }

  const fakes::TempDir temp_{"veltro-notify"};
  const fs::path dir_ = temp_.path();
  std::unique_ptr<testing::NotificationBus> bus_;
};

const std::string delegate_line = "[veltro] macOS notification delegate installed";
const std::string granted_line = "[veltro] macOS notification permission: granted";
// The three escapes are an em dash in UTF-8. The space after the last one matters: a hex digit
// there would be read as part of the escape.
const std::string unbundled_line =
    "[veltro] macOS notifications: unbundled binary \xE2\x80\x94 notifications appear as Terminal in System Settings";
// The number has no leading zero: an ending of 12 matches, 0 or 012 does not.
const std::regex delivered_line(R"(\[veltro\] macOS notification delivered: call-recording-reminder-[1-9][0-9]*)");

// An installed executable (beside its desktop entry) counts as bundled, as one in an application bundle does.
TEST_F(NotificationsTest, BundledLaunchWithAServerDeliversTheReminderAsOurs) {
  for (Launch launch : {Launch::bundle, Launch::installed}) {
    SCOPED_TRACE(launch == Launch::bundle ? "bundle" : "installed");
    fs::remove(dir_ / "server.log");  // the server appends
    start_bus("ok");
    DriverRun result =
        run(launch, {"notification_permission_granted", "request_notification_permission",
                     "show_call_recording_reminder", "Record this call?", "Zoom is using the microphone"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.answers, (std::vector<std::string>{"ok true", "ok true", "ok null"}));
    ASSERT_EQ(result.lines.size(), 3u);
    EXPECT_EQ(result.lines[0], delegate_line);
    EXPECT_EQ(result.lines[1], granted_line);
    EXPECT_TRUE(std::regex_match(result.lines[2], delivered_line)) << result.lines[2];

    auto records = notify_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(
        records[0].find(R"("summary": "Record this call?", "body": "Zoom is using the microphone", "actions": [])"),
        std::string::npos)
        << records[0];
    EXPECT_THAT(records[0],
                HasSubstr(R"("hints": {"desktop-entry": ")" + std::string(bundle_id) + R"("}, "timeout": -1)"));
    EXPECT_THAT(records[0], HasSubstr(R"("app_name": "Veltro", "app_icon": ")" + std::string(bundle_id) + R"(")"));
    EXPECT_EQ(server_calls("GetServerInformation"), 1);  // only the explicit request; start-up saw the server
    // Ends this server before the next round removes the log it writes to.
    bus_.reset();
  }
}

TEST_F(NotificationsTest, BundleLaunchAgainstARefusingServer) {
  struct Case {
    const char* mode;
    const char* request_answer;
    const char* reminder_answer;
    const char* reminder_line;
  };
  // A denial is an answer to the permission request ("ok false") but an error for the reminder; a
  // broken server is an error for both.
  for (const Case& c : {Case{"deny", "ok false", "error notifications are turned off",
                             "[veltro] macOS notification error: notifications are turned off"},
                        Case{"fail", "error notification server broken", "error notification server broken",
                             "[veltro] macOS notification error: notification server broken"}}) {
    SCOPED_TRACE(c.mode);
    start_bus(c.mode);
    DriverRun result =
        run(Launch::bundle, {"request_notification_permission", "show_call_recording_reminder", "t", "b"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.answers, (std::vector<std::string>{c.request_answer, c.reminder_answer}));
    // Start-up logs the permission as granted in both modes, even though the explicit request
    // afterwards is refused or fails.
    EXPECT_EQ(result.lines, (std::vector<std::string>{delegate_line, granted_line, c.reminder_line}));
    bus_.reset();
  }
}

TEST_F(NotificationsTest, BundleLaunchWithoutAServer) {
  start_bus("absent");
  DriverRun result = run(Launch::bundle, {"notification_permission_granted", "request_notification_permission",
                                          "show_call_recording_reminder", "t", "b"});
  ASSERT_EQ(result.status, 0);
  ASSERT_EQ(result.answers.size(), 3u);
  EXPECT_EQ(result.answers[0], "ok false");
  const std::string bus_error = "The name org.freedesktop.Notifications was not provided by any .service files";
  EXPECT_EQ(result.answers[1], "error " + bus_error);
  EXPECT_EQ(result.answers[2], "error " + bus_error);
  // Three lookups of the server go wrong, but the log holds a single error line; the two failing
  // commands report theirs only as answers.
  EXPECT_EQ(result.lines,
            (std::vector<std::string>{delegate_line, "[veltro] macOS notification permission error: " + bus_error}));
}

// The log lines keep their wording; the desktop sees the program's own name ("veltro", the driver's copy).
TEST_F(NotificationsTest, UnbundledLaunchUsesTheFallbackUnderTheProgramsName) {
  start_bus("ok");
  DriverRun asked = run(Launch::development, {"notification_permission_granted", "request_notification_permission"});
  EXPECT_EQ(asked.answers, (std::vector<std::string>{"ok true", "ok true"}));
  EXPECT_EQ(fakes::file_contents(dir_ / "server.log"), "");  // nobody was asked

  // A separate launch, so that the empty log above covers the permission commands alone.
  DriverRun result = run(Launch::development, {"show_call_recording_reminder", "First", "one",
                                               "show_call_recording_reminder", "Second", "two"});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.answers, (std::vector<std::string>{"ok null", "ok null"}));
  // The notice about the unbundled binary appears once, not once per reminder.
  EXPECT_EQ(result.lines,
            (std::vector<std::string>{unbundled_line, "[veltro] dev notification sent (attributed to Terminal): First",
                                      "[veltro] dev notification sent (attributed to Terminal): Second"}));
  auto records = notify_records();
  ASSERT_EQ(records.size(), 2u);
  for (auto& record : records) EXPECT_NE(record.find(R"("app_name": "veltro")"), std::string::npos) << record;
  EXPECT_NE(records[1].find(R"("summary": "Second", "body": "two")"), std::string::npos) << records[1];
}

TEST_F(NotificationsTest, UnbundledLaunchReportsTheLibrarysError) {
  start_bus("fail");
  DriverRun result = run(Launch::development, {"show_call_recording_reminder", "t", "b"});
  ASSERT_EQ(result.status, 0);
  ASSERT_EQ(result.answers.size(), 1u);
  // Only both ends are checked, leaving open what the library puts between them.
  EXPECT_TRUE(result.answers[0].starts_with("error ")) << result.answers[0];
  EXPECT_TRUE(result.answers[0].ends_with("notification server broken")) << result.answers[0];
  ASSERT_EQ(result.lines.size(), 2u);
  // Dropping the 6 characters of "error " leaves the bare text, which must be the same in the log
  // as in the answer.
  EXPECT_EQ(result.lines[1], "[veltro] dev notification error: " + result.answers[0].substr(6));
}

TEST_F(NotificationsTest, TextIsEscapedOnlyForServersThatReadMarkup) {
  struct Case {
    bool bundled;  // the notification service, or the fallback library
    bool markup;
    const char* shown;
  };
  // The body already contains an entity. For a markup server its ampersand is escaped again,
  // "&gt;" to "&amp;gt;", so the user sees the text exactly as it was given.
  const char* raw = R"("summary": "<b>Rec</b> & co", "body": "<i>y</i> &gt;")";
  const char* escaped = R"("summary": "&lt;b&gt;Rec&lt;/b&gt; &amp; co", "body": "&lt;i&gt;y&lt;/i&gt; &amp;gt;")";
  for (const Case& c :
       {Case{true, false, raw}, Case{true, true, escaped}, Case{false, false, raw}, Case{false, true, escaped}}) {
    SCOPED_TRACE(std::string(c.bundled ? "service" : "fallback") + (c.markup ? ", markup" : ", plain"));
    // The server appends, so leftovers from the round before would break the count of one record.
    fs::remove(dir_ / "server.log");
    start_bus("ok", c.markup);
    DriverRun result = run(c.bundled ? Launch::bundle : Launch::development,
                           {"show_call_recording_reminder", "<b>Rec</b> & co", "<i>y</i> &gt;"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.answers, (std::vector<std::string>{"ok null"}));
    auto records = notify_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find(c.shown), std::string::npos) << records[0];
    bus_.reset();
  }
}

// The page's kind of notification on the service: a click and a button reported back by the server's
// ActionInvoked, the server's closing after it, the same identifier replacing the one shown, and
// CloseNotification for one that is shown (and nothing for one the server has closed already).
TEST_F(NotificationsTest, ActionsClosingAndReplacingOverTheBus) {
  start_bus("ok", false, {"--invoke", "accept"});
  DriverRun result = run(Launch::bundle, {"notify_with_action",
                                          "page:n1",
                                          "Anna",
                                          "is calling",
                                          "accept",
                                          "Accept",
                                          "await_report",
                                          "await_report",
                                          "notify_with_action",
                                          "page:n2",
                                          "Bob",
                                          "",
                                          "decline",
                                          "Decline",
                                          "notify_with_action",
                                          "page:n2",
                                          "Bob again",
                                          "",
                                          "decline",
                                          "Decline",
                                          "remove",
                                          "page:n2",
                                          "remove",
                                          "page:n2",
                                          "remove",
                                          "page:n1"});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.answers, (std::vector<std::string>{"ok null", "chosen page:n1 accept", "closed page:n1", "ok null",
                                                      "ok null", "ok null", "ok null", "ok null"}));
  auto records = notify_records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_THAT(records[0], HasSubstr(R"("actions": ["default", "", "accept", "Accept"])"));
  EXPECT_THAT(records[0], HasSubstr(R"("suppress-sound": true, "urgency": 2})"));
  EXPECT_THAT(records[0], HasSubstr(R"("replaces_id": 0)"));
  EXPECT_THAT(records[1], HasSubstr(R"("replaces_id": 0)"));
  EXPECT_THAT(records[2], HasSubstr(R"("summary": "Bob again")"));
  EXPECT_THAT(records[2], HasSubstr(R"("replaces_id": 2)")) << "the same identifier replaces what is shown";
  // Only n2 was still shown: n1 had been closed by the server after the click.
  EXPECT_EQ(server_calls("CloseNotification"), 1);
  EXPECT_THAT(fakes::file_contents(dir_ / "server.log"), HasSubstr(R"({"method": "CloseNotification", "id": 2})"));
}

TEST_F(NotificationsTest, AServerWithoutActionsShowsTheNotificationWithoutButtons) {
  start_bus("ok", false, {"--no-actions"});
  DriverRun result = run(Launch::bundle, {"notify_with_action", "page:n1", "Anna", "is calling", "accept", "Accept"});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.answers, (std::vector<std::string>{"ok null"}));
  auto records = notify_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_THAT(records[0], HasSubstr(R"("summary": "Anna", "body": "is calling", "actions": [])"));
}

}  // namespace
}  // namespace veltro
