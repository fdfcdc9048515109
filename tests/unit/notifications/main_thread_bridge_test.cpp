#include "notifications/main_thread_bridge.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "fake_notifications.h"
#include "notifications/bundled.h"
#include "notifications/notifications.h"
#include "shell/headless_shell.h"

namespace veltro::notifications {
namespace {

using fakes::FakeUserNotifications;

class BridgeTest : public ::testing::Test {
 protected:
  shell::HeadlessShell shell;  // constructed on the test thread: that is the main thread
  FakeUserNotifications center;
};

TEST_F(BridgeTest, HandlerDroppedUnansweredEndsTheWait) {
  center.set_verdict({.drop = true});
  auto answer = ask_on_main<bool>(shell, [&](ReplySlot<bool> slot) { bundled::request_authorization(center, slot); });
  EXPECT_EQ(answer, fail(interrupted_text));
}

TEST_F(BridgeTest, JobThatStartsNothingEndsTheWait) {
  auto answer = ask_on_main<void>(shell, [](ReplySlot<void>) {});
  EXPECT_EQ(answer, fail(interrupted_text));
}

TEST_F(BridgeTest, FirstOfTwoAnswersWins) {
  // Both handlers run in order on the service thread and both answer.
  auto answer = ask_on_main<bool>(shell, [&](ReplySlot<bool> slot) {
    center.get_settings([slot](std::int64_t) { reply_once<bool>(slot, fail("first")); });
    center.get_settings([slot](std::int64_t) { reply_once<bool>(slot, true); });
  });
  EXPECT_EQ(answer, fail("first"));
  center.settle();
  EXPECT_EQ(center.settings_calls(), 2);
}

TEST_F(BridgeTest, RacingAnswersDeliverExactlyOne) {
  for (int round = 0; round < 20; ++round) {
    std::vector<std::jthread> handlers;
    auto answer = ask_on_main<int>(shell, [&](ReplySlot<int> slot) {
      handlers.emplace_back([slot] { reply_once<int>(slot, 1); });
      handlers.emplace_back([slot] { reply_once<int>(slot, 2); });
    });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(*answer == 1 || *answer == 2);
  }
}

TEST_F(BridgeTest, OnMainThreadJobRunsInPlaceAndAnswerComesFromServiceThread) {
  std::thread::id job_thread;
  center.set_status(3);
  auto answer = ask_on_main<bool>(shell, [&](ReplySlot<bool> slot) {
    job_thread = std::this_thread::get_id();
    bundled::permission_granted(center, slot);
  });
  EXPECT_EQ(answer, true);
  EXPECT_EQ(job_thread, std::this_thread::get_id());
  center.settle();
  ASSERT_EQ(center.handler_threads().size(), 1u);
  EXPECT_NE(center.handler_threads()[0], std::this_thread::get_id());
}

TEST_F(BridgeTest, OffMainThreadCallIsQueuedToTheLoop) {
  std::optional<std::thread::id> job_thread;  // set by the job, on the main thread
  Result<bool> answer = false;
  std::thread caller([&] {
    answer = ask_on_main<bool>(shell, [&](ReplySlot<bool> slot) {
      job_thread = std::this_thread::get_id();
      reply_once<bool>(slot, true);
    });
  });
  shell.run_until([&] { return job_thread.has_value(); });
  caller.join();
  EXPECT_EQ(answer, true);
  EXPECT_EQ(job_thread, std::this_thread::get_id());
}

TEST_F(BridgeTest, AfterTheLoopEndedTheShellsRefusalIsPassedThrough) {
  shell.end_loop();
  const std::string refusal = shell.run_on_main_thread([] {}).error();
  bool ran = false;
  auto answer = ask_on_main<bool>(shell, [&](ReplySlot<bool>) { ran = true; });
  EXPECT_EQ(answer, fail(refusal));
  EXPECT_FALSE(ran);
}

TEST(AuthorizationStatus, AuthorizedAndProvisionalOnly) {
  struct Case {
    std::int64_t status;
    bool granted;
  };
  for (Case c : std::initializer_list<Case>{{0, false},
                                            {1, false},
                                            {2, true},
                                            {3, true},
                                            {4, false},
                                            {5, false},
                                            {6, false},
                                            {-1, false},
                                            {-2, false},
                                            {-3, false},
                                            {(std::int64_t{1} << 40) | 2, false}})
    EXPECT_EQ(bundled::authorization_granted(c.status), c.granted) << c.status;
}

TEST(AppBundle, SomeComponentEndingInDotApp) {
  struct Case {
    const char* path;
    bool bundled;
  };
  for (Case c : std::initializer_list<Case>{
           {"/Applications/Example.app/Contents/MacOS/veltro", true},
           {"/tmp/X.app/Contents/MacOS/bin", true},
           {"/tmp/.app/veltro", true},
           {"/Example.app", true},
           {"/tmp/dir/veltro", false},
           {"/tmp/app/veltro", false},
           {"/tmp/Example.apps/veltro", false},
           {"/tmp/Example.app.d/veltro", false},
           {"/tmp/Exampleapp/veltro", false},
           {"/", false},
           {"", false},
       })
    EXPECT_EQ(path_in_app_bundle(c.path), c.bundled) << c.path;
}

// A prefix with bin/, and the desktop entry of "example.test" where an installation puts it.
TEST(InstalledPrefix, ExecutableInBinBesideOurDesktopEntry) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "veltro-prefix-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path prefix = pattern;
  fs::create_directories(prefix / "share" / "applications" / "other.test.desktop");  // a folder is no entry
  fs::create_directories(prefix / "bin");
  std::ofstream(prefix / "share" / "applications" / "example.test.desktop") << "[Desktop Entry]\n";
  struct Case {
    fs::path executable;
    const char* bundle_id;
    bool installed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {prefix / "bin" / "veltro-desktop", "example.test", true},
           {prefix / "bin" / "veltro-desktop", "example.other", false},
           {prefix / "bin" / "veltro-desktop", "other.test", false},
           {prefix / "src" / "veltro-desktop", "example.test", false},  // a build tree beside the entry
           {prefix / "bin" / "tools" / "veltro-desktop", "example.test", false},
           {"/veltro-desktop", "example.test", false},
           {"", "example.test", false},
       })
    EXPECT_EQ(path_in_installed_prefix(c.executable, c.bundle_id), c.installed) << c.executable << " " << c.bundle_id;
  fs::remove_all(prefix);
}

TEST(ReminderIdentifier, WholeMillisecondsSinceTheEpoch) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  struct Case {
    system_clock::duration offset;
    const char* identifier;
  };
  for (Case c : std::initializer_list<Case>{
           {nanoseconds(0), "call-recording-reminder-0"},
           {nanoseconds(999'999), "call-recording-reminder-0"},
           {milliseconds(1'234'567) + nanoseconds(999'999), "call-recording-reminder-1234567"},
           {milliseconds(1'765'000'000'123), "call-recording-reminder-1765000000123"},
           {-nanoseconds(1), "call-recording-reminder-0"},
           {-hours(24 * 365), "call-recording-reminder-0"},
       })
    EXPECT_EQ(bundled::reminder_identifier(epoch + c.offset), c.identifier);
}

}  // namespace
}  // namespace veltro::notifications
