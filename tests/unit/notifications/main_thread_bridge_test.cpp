/*
 * Exercises ask_on_main, which runs a job on the shell's main thread, hands it a reply slot and
 * waits for the answer. The fake service calls its handlers on a thread of its own, so the answer
 * often comes from there. The cases cover a slot that is let go unanswered, a slot answered twice,
 * and where the job runs: in place, queued from another thread, or refused once the loop has
 * ended.
 */
#include "notifications/main_thread_bridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "fake_notifications.h"
#include "notifications/bundled.h"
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
  // With drop set the handler is let go uncalled, and the slot it holds goes with it; that
  // release, not a reply, ends the wait.
  center.set_verdict({.drop = true});
  auto answer = ask_on_main<bool>(shell, [&](ReplySlot<bool> slot) { bundled::request_authorization(center, slot); });
  EXPECT_EQ(answer, fail(interrupted_text));
}

TEST_F(BridgeTest, JobThatStartsNothingEndsTheWait) {
  auto answer = ask_on_main<void>(shell, [](ReplySlot<void>) {});
  EXPECT_EQ(answer, fail(interrupted_text));
  EXPECT_EQ(ask_on_main<void>(
                shell, [](ReplySlot<void>) {}, "delivery interrupted"),
            fail("delivery interrupted"));
}

TEST_F(BridgeTest, FirstOfTwoAnswersWins) {
  // Both handlers run in order on the service thread and both answer.
  auto answer = ask_on_main<bool>(shell, [&](ReplySlot<bool> slot) {
    center.get_settings([slot](std::int64_t) { reply_once<bool>(slot, fail("first")); });
    center.get_settings([slot](std::int64_t) { reply_once<bool>(slot, true); });
  });
  EXPECT_EQ(answer, fail("first"));
  // The wait ends with the first answer, so the second handler may still be running; settle lets
  // it finish before the test goes on.
  center.settle();
  EXPECT_EQ(center.settings_calls(), 2);
}

TEST_F(BridgeTest, RacingAnswersDeliverExactlyOne) {
  for (int round = 0; round < 20; ++round) {
    // Declared outside the job so the threads outlive it; they are joined when the round ends,
    // after the answer was read.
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
  // The caller blocks in ask_on_main until this loop runs its job. The join must come before
  // answer is read, since the caller's thread writes it.
  shell.run_until([&] { return job_thread.has_value(); });
  caller.join();
  EXPECT_EQ(answer, true);
  EXPECT_EQ(job_thread, std::this_thread::get_id());
}

TEST_F(BridgeTest, AfterTheLoopEndedTheShellsRefusalIsPassedThrough) {
  shell.end_loop();
  // Asks the shell directly for its refusal, so the test holds whatever the wording is.
  const std::string refusal = shell.run_on_main_thread([] {}).error();
  bool ran = false;
  auto answer = ask_on_main<bool>(shell, [&](ReplySlot<bool>) { ran = true; });
  EXPECT_EQ(answer, fail(refusal));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace veltro::notifications
