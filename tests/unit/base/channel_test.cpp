/*
 * Exercises a channel from both ends, then call_and_wait, which gives a job the sending end and
 * blocks until a reply or the loss of that sender. Values are received in the order sent, and an
 * empty optional marks the end. Tests drop an end by moving it into a scope that closes at once,
 * so a moved-from end must no longer count as open.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace veltro {
namespace {

TEST(Channel, DeliversQueuedValuesBeforeReportingTheEnd) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(tx.send(2));
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, EndsOnlyWhenEveryCopyOfTheSenderIsGone) {
  auto [tx, rx] = make_channel<int>();
  std::optional<Sender<int>> copy(tx);
  { auto gone = std::move(tx); }
  // The optional lets the thread end its sender by hand right after sending. The receiver must
  // therefore get 7 first and the end only after the reset.
  std::thread late([copy = std::move(copy)]() mutable {
    copy->send(7);
    copy.reset();
  });
  EXPECT_EQ(rx.recv(), 7);
  EXPECT_EQ(rx.recv(), std::nullopt);
  late.join();
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<int>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
}

// The post runs the task on another thread, drops it unrun or refuses it; the job answers a value, an
// error or nothing.
TEST(CallAndWait, AnswersTheJobsAnswerTheGivenTextOrTheRefusal) {
  enum class Post { on_a_thread, drop, refuse };
  enum class Job { answers_7, answers_an_error, answers_nothing };
  const struct {
    const char* what;
    Post post;
    Job job;
    Result<int> answer;
    bool ran;
  } cases[] = {
      {"answered", Post::on_a_thread, Job::answers_7, 7, true},
      {"an error answer", Post::on_a_thread, Job::answers_an_error, fail("bad"), true},
      {"the job let the sender go", Post::on_a_thread, Job::answers_nothing, fail("no answer"), true},
      {"the task dropped unrun", Post::drop, Job::answers_7, fail("no answer"), false},
      {"the post refused", Post::refuse, Job::answers_7, fail("queue closed"), false},
  };
  for (const auto& c : cases) {
    std::jthread worker;
    std::atomic<bool> ran = false;
    // The task is held by value, so in the drop case it is destroyed unrun when the post returns.
    // The post still reports success, and the wait has to end through the lost sender.
    auto post = [&](auto task) -> Status {
      if (c.post == Post::refuse) return fail("queue closed");
      if (c.post == Post::on_a_thread) worker = std::jthread(std::move(task));
      return {};
    };
    auto job = [&](Sender<Result<int>> reply) {
      ran = true;
      if (c.job == Job::answers_7) reply.send(7);
      if (c.job == Job::answers_an_error) reply.send(fail("bad"));
    };
    EXPECT_EQ(call_and_wait<int>(post, job, "no answer"), c.answer) << c.what;
    // worker is declared before ran and job, so its own joining destructor would run after they
    // are destroyed. Joining here ends the thread while the references it uses are still valid.
    if (worker.joinable()) worker.join();
    EXPECT_EQ(ran, c.ran) << c.what;
  }
}

// What the job returns reaches the post: a post may send on a message the job built around the sender.
TEST(CallAndWait, ThePostGetsWhatTheJobReturns) {
  auto [tx, rx] = make_channel<Sender<Result<int>>>();
  // The loop ends only when tx is gone. tx is destroyed after server, whose destructor joins, so
  // it has to be moved away at the end of the test or that join would never return.
  std::jthread server([rx = std::move(rx)]() mutable {
    while (auto reply = rx.recv()) reply->send(5);
  });
  auto post = [&tx](auto task) -> Status {
    if (!tx.send(task())) return fail("server gone");
    return {};
  };
  EXPECT_EQ(call_and_wait<int>(
                post, [](Sender<Result<int>> reply) { return reply; }, "no answer"),
            5);
  { auto gone = std::move(tx); }
}

}  // namespace
}  // namespace veltro
