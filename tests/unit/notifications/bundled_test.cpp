// Permission, reminder delivery, the delegate and the unbundled fallback, over the fake services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "fake_notifications.h"
#include "notifications/bundled.h"
#include "notifications/delegate.h"
#include "notifications/notifications.h"
#include "test_shell.h"

namespace veltro::notifications {
namespace {

using fakes::bundled_executable;
using fakes::FakeLegacyNotifications;
using fakes::FakeUserNotifications;
using fakes::TestShell;
using fakes::unbundled_executable;

// Runs the real notification code against fake services. The executable path given by the derived
// fixture decides whether calls take the bundled or the unbundled way.
class Launch : public ::testing::Test {
 protected:
  explicit Launch(std::filesystem::path executable) : shell(std::move(executable)) {}

  // Runs `action` with standard error captured, once every service handler has run.
  template <class F>
  std::string stderr_of(F action) {
    ::testing::internal::CaptureStderr();
    action();
    // Must come before the captured text is fetched: a handler writing later would lose its line
    // here and might spill it into the next capture.
    center.settle();
    return ::testing::internal::GetCapturedStderr();
  }

  TestShell shell;
  FakeUserNotifications center;
  FakeLegacyNotifications legacy;
  // Declared last because it is built from the three members above.
  Notifications notifications{shell, center, legacy};
};

// Calls go to the user notification center fake, so its counters tell which requests were made.
class BundleLaunch : public Launch {
 protected:
  BundleLaunch() : Launch(bundled_executable) {}
};

// Calls go to the legacy fake, and the center's counters are expected to stay at zero.
class UnbundledLaunch : public Launch {
 protected:
  UnbundledLaunch() : Launch(unbundled_executable) {}
};

TEST_F(BundleLaunch, RequestPermissionAnswersTheSystemsVerdict) {
  struct Case {
    FakeUserNotifications::Verdict verdict;
    Result<bool> answer;
  };
  // An error outranks the verdict: the third case is granted and still answers the error text. In
  // the fourth the answer never arrives, and the caller gets interrupted_text instead of waiting
  // for ever.
  for (const Case& c : {Case{{.granted = true}, true}, Case{{.granted = false}, false},
                        Case{{.granted = true, .error = "The operation couldn’t be completed."},
                             fail("The operation couldn’t be completed.")},
                        Case{{.drop = true}, fail(interrupted_text)}}) {
    center.set_verdict(c.verdict);
    std::string log = stderr_of([&] { EXPECT_EQ(request_notification_permission(notifications), c.answer); });
    EXPECT_EQ(log, "");
  }
  // One entry for each of the four cases, so every request carried the same options.
  EXPECT_EQ(center.authorization_options(), (std::vector<std::uint32_t>{7, 7, 7, 7}));
}

TEST_F(BundleLaunch, PermissionGrantedReadsTheStatusWithoutAsking) {
  for (std::int64_t status : {0, 1, 2, 3, 4, 9}) {
    center.set_status(status);
    // Only 2 and 3 count as granted; a value outside the usual range, such as 9, answers false
    // like the rest.
    EXPECT_EQ(notification_permission_granted(notifications), status == 2 || status == 3) << status;
  }
  EXPECT_EQ(center.authorization_calls(), 0);
}

TEST_F(BundleLaunch, ReminderWithPermissionDeliversWithoutAsking) {
  for (std::int64_t status : {2, 3}) {
    center.set_status(status);
    std::string log =
        stderr_of([&] { EXPECT_EQ(show_call_recording_reminder(notifications, "Record?", "A call"), Status{}); });
    // regex_match has to cover the whole text, so the delivery line must be the only output. The
    // number may not start with 0, as it would for a clock at the epoch.
    EXPECT_TRUE(std::regex_match(
        log, std::regex(R"(\[veltro\] macOS notification delivered: call-recording-reminder-[1-9][0-9]*\n)")))
        << log;
  }
  // Both statuses already grant permission, so delivery must not have asked for it.
  EXPECT_EQ(center.authorization_calls(), 0);
  auto added = center.added();
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].title, "Record?");
  EXPECT_EQ(added[0].body, "A call");
  EXPECT_THAT(added[0].identifier, ::testing::StartsWith("call-recording-reminder-"));
}

TEST_F(BundleLaunch, ReminderAsksFirstWhenNotGranted) {
  struct Case {
    FakeUserNotifications::Verdict verdict;
    Status answer;
    std::size_t added;
  };
  // Not a granted status, so every case below has to ask before it can deliver.
  center.set_status(0);
  // Only a granted verdict adds a request. A plain refusal has a fixed text, while an error from
  // the system is answered in its own words.
  for (const Case& c :
       {Case{{.granted = true}, {}, 1}, Case{{.granted = false}, fail("notification permission denied"), 0},
        Case{{.granted = false, .error = "Notifications are not allowed"}, fail("Notifications are not allowed"), 0},
        Case{{.drop = true}, fail(interrupted_text), 0}}) {
    center.set_verdict(c.verdict);
    // The center keeps the requests of earlier cases, so each case compares the growth and not the
    // total.
    const std::size_t before = center.added().size();
    std::string log = stderr_of([&] { EXPECT_EQ(show_call_recording_reminder(notifications, "t", "b"), c.answer); });
    EXPECT_EQ(center.added().size() - before, c.added);
    // The delivery line is the only one expected: cases that add nothing must also write nothing.
    EXPECT_EQ(log.empty(), c.added == 0) << log;
  }
}

TEST_F(BundleLaunch, RejectedOrDroppedAddRequest) {
  // Here permission is no obstacle and the add itself fails; the system's text is both logged and
  // answered.
  center.set_add_error("Notifications are not allowed for this application");
  std::string log = stderr_of([&] {
    EXPECT_EQ(show_call_recording_reminder(notifications, "t", "b"),
              fail("Notifications are not allowed for this application"));
  });
  EXPECT_EQ(log, "[veltro] macOS notification error: Notifications are not allowed for this application\n");
  // Cleared first, so that the second half meets only the dropped answer. That one is reported to
  // the caller but leaves no line in the log.
  center.set_add_error(std::nullopt);
  center.set_drop_adds(true);
  log = stderr_of([&] { EXPECT_EQ(show_call_recording_reminder(notifications, "t", "b"), fail(interrupted_text)); });
  EXPECT_EQ(log, "");
}

TEST_F(BundleLaunch, EmptyTextsGoThroughUnchanged) {
  // Empty texts are neither refused nor replaced by a default.
  EXPECT_EQ(show_call_recording_reminder(notifications, "", ""), Status{});
  ASSERT_EQ(center.added().size(), 1u);
  EXPECT_EQ(center.added()[0].title, "");
  EXPECT_EQ(center.added()[0].body, "");
}

TEST_F(BundleLaunch, RefusedMainThreadJobAnswersTheShellsText) {
  // With the loop ended the shell refuses main-thread jobs, and both commands must hand its error
  // text on unchanged.
  shell.inner().end_loop();
  EXPECT_EQ(show_call_recording_reminder(notifications, "t", "b"), fail("event loop has ended"));
  EXPECT_EQ(request_notification_permission(notifications), fail("event loop has ended"));
  // The refusal comes before either service call, so neither the settings nor the permission was
  // asked for.
  EXPECT_EQ(center.settings_calls() + center.authorization_calls(), 0);
}

using DelegateTest = BundleLaunch;

TEST_F(DelegateTest, StartupPermissionLines) {
  struct Case {
    std::int64_t status;
    FakeUserNotifications::Verdict verdict;
    const char* line;
    int requests;
  };
  // Statuses 2 and 3 are reported without a request, so their empty verdicts go unused. The others
  // cause exactly one request, even 1 and 4, and its result picks the line; an error wins over
  // granted = true, as in the last case.
  for (const Case& c : {Case{2, {}, "[veltro] macOS notification permission: granted\n", 0},
                        Case{3, {}, "[veltro] macOS notification permission: granted\n", 0},
                        Case{0, {.granted = true}, "[veltro] macOS notification permission: granted\n", 1},
                        Case{4, {.granted = false}, "[veltro] macOS notification permission: denied\n", 1},
                        Case{1,
                             {.granted = true, .error = "no server"},
                             "[veltro] macOS notification permission error: no server\n",
                             1}}) {
    // One center serves all cases, so requests are counted from here.
    const int before = center.authorization_calls();
    center.set_status(c.status);
    center.set_verdict(c.verdict);
    std::string log = stderr_of([&] { bundled::startup_permission_check(center); });
    EXPECT_EQ(log, c.line);
    EXPECT_EQ(center.authorization_calls() - before, c.requests);
  }
}

TEST_F(DelegateTest, BundleSetupInstallsOnceAndChecksPermissionEachTime) {
  std::string log = stderr_of([&] { EXPECT_EQ(delegate::setup_notifications(notifications), Status{}); });
  EXPECT_EQ(log,
            "[veltro] macOS notification delegate installed\n"
            "[veltro] macOS notification permission: granted\n");
  // A second installation finds the delegate in place and only checks the permission again: one
  // delegate set, but two reads of the settings.
  log = stderr_of([&] { delegate::install_delegate(notifications); });
  EXPECT_EQ(log, "[veltro] macOS notification permission: granted\n");
  EXPECT_EQ(center.delegates_set(), 1);
  EXPECT_EQ(center.settings_calls(), 2);
  ASSERT_NE(center.delegate(), nullptr);
  // Asks the delegate the center was given, which also shows that it is still alive after the
  // setup has returned.
  EXPECT_EQ(center.delegate()->will_present(), 26u);
}

TEST_F(DelegateTest, RefusedSetupJobIsIgnored) {
  shell.inner().end_loop();
  // Unlike the commands, which answer the shell's refusal, setup still answers success, and it
  // leaves nothing in the log.
  std::string log = stderr_of([&] { EXPECT_EQ(delegate::setup_notifications(notifications), Status{}); });
  EXPECT_EQ(log, "");
  EXPECT_EQ(center.delegates_set(), 0);
}

TEST_F(DelegateTest, InstallingOffTheMainThreadIsFatal) {
  // This style runs the test binary afresh for the death test instead of only forking, which
  // matters because the statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The extra thread is what makes the call illegal. The process must end with code 101, and the
  // anchored pattern allows no other output than this line.
  EXPECT_EXIT(std::thread([&] { delegate::install_delegate(notifications); }).join(), ::testing::ExitedWithCode(101),
              "^notification delegate requires main thread\n$");
}

TEST_F(UnbundledLaunch, SetupWritesOnlyTheExplanation) {
  std::string log = stderr_of([&] { EXPECT_EQ(delegate::setup_notifications(notifications), Status{}); });
  // The three escaped bytes are an em dash in UTF-8.
  EXPECT_EQ(log,
            "[veltro] macOS notifications: unbundled binary \xE2\x80\x94 notifications appear as Terminal in System "
            "Settings\n");
  EXPECT_EQ(center.delegates_set(), 0);
  EXPECT_EQ(center.settings_calls(), 0);
}

TEST_F(UnbundledLaunch, PermissionCommandsAnswerTrueWithoutAsking) {
  // In a bundle this status answers false, so the true below cannot have come from the center.
  center.set_status(1);
  EXPECT_EQ(request_notification_permission(notifications), true);
  EXPECT_EQ(notification_permission_granted(notifications), true);
  EXPECT_EQ(center.settings_calls() + center.authorization_calls(), 0);
}

TEST_F(UnbundledLaunch, ReminderGoesThroughTheLegacyLibraryUnderTheDevelopmentIdentity) {
  for (const char* title : {"First", "Second"}) {
    std::string log =
        stderr_of([&] { EXPECT_EQ(show_call_recording_reminder(notifications, title, "body"), Status{}); });
    EXPECT_EQ(log, std::string("[veltro] dev notification sent (attributed to Terminal): ") + title + "\n");
  }
  EXPECT_EQ(legacy.identity(), "veltro-tests");
  // The identity is set again for each reminder, hence two calls for two reminders.
  EXPECT_EQ(legacy.identity_calls(), 2);
  ASSERT_EQ(legacy.shown().size(), 2u);
  EXPECT_EQ(legacy.shown()[1].title, "Second");
  EXPECT_EQ(legacy.shown()[1].body, "body");
  // The unbundled way must not reach the user notification center as well, or a reminder could
  // show twice.
  EXPECT_TRUE(center.added().empty());
}

TEST_F(UnbundledLaunch, LegacyFailureIsLoggedAndAnswered) {
  // The library's error text goes both to the log, behind the dev prefix, and to the caller.
  legacy.set_show_error("Failed to connect to the notification server");
  std::string log = stderr_of([&] {
    EXPECT_EQ(show_call_recording_reminder(notifications, "t", "b"),
              fail("Failed to connect to the notification server"));
  });
  EXPECT_EQ(log, "[veltro] dev notification error: Failed to connect to the notification server\n");
}

// A main-thread job that is lost without running must still produce an answer. The unbundled
// delivery has its own text; the bundled delivery and the permission query share interrupted_text.
TEST(LostMainThreadTask, EachPathReportsItsInterruption) {
  FakeUserNotifications center;
  FakeLegacyNotifications legacy;
  TestShell unbundled{unbundled_executable};
  unbundled.lose_main_thread_jobs = true;
  Notifications dev{unbundled, center, legacy};
  EXPECT_EQ(show_call_recording_reminder(dev, "t", "b"), fail("notification delivery interrupted"));
  TestShell bundled{bundled_executable};
  bundled.lose_main_thread_jobs = true;
  Notifications app{bundled, center, legacy};
  EXPECT_EQ(show_call_recording_reminder(app, "t", "b"), fail(interrupted_text));
  EXPECT_EQ(notification_permission_granted(app), fail(interrupted_text));
  // Checked after both shells have used the same fake, so neither lost job showed anything.
  EXPECT_TRUE(legacy.shown().empty());
}

TEST(AuthorizationStatus, AuthorizedAndProvisionalOnly) {
  struct Case {
    std::int64_t status;
    bool granted;
  };
  // The list type is spelled out because a range-for cannot deduce it from nested braces. The last
  // value has 2 in its low 32 bits, so narrowing the status to 32 bits before comparing would
  // wrongly grant it.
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

TEST(ReminderIdentifier, WholeMillisecondsSinceTheEpoch) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  struct Case {
    system_clock::duration offset;
    const char* identifier;
  };
  // Part milliseconds are cut off, not rounded: 1,234,567 ms plus 999,999 ns still gives 1234567.
  // Times before the epoch, by one nanosecond or by a year, give 0, so the identifier never holds
  // a minus sign.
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
