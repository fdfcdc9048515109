#include "shell/headless_shell.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace veltro::shell {
namespace {

TEST(HeadlessShell, RunsJobsInPlaceOnTheMainThread) {
  HeadlessShell shell;
  bool ran = false;
  ASSERT_TRUE(shell.run_on_main_thread([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(HeadlessShell, QueuesJobsFromOtherThreadsToTheLoop) {
  HeadlessShell shell;
  std::thread::id ran_on;
  bool done = false;
  std::thread other([&] {
    ASSERT_TRUE(shell.run_on_main_thread([&] {
      ran_on = std::this_thread::get_id();
      done = true;
    }));
  });
  shell.run_until([&] { return done; });
  other.join();
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(HeadlessShell, RefusesJobsOnceTheLoopHasEnded) {
  HeadlessShell shell;
  shell.end_loop();
  bool ran = false;
  auto status = shell.run_on_main_thread([&] { ran = true; });
  EXPECT_EQ(status.error(), "event loop has ended");
  EXPECT_FALSE(ran);
}

TEST(HeadlessShell, RunsTasksAndBlockingWorkOnWorkers) {
  HeadlessShell shell;
  std::promise<std::thread::id> task, blocking;
  shell.spawn_task([&] { task.set_value(std::this_thread::get_id()); });
  shell.spawn_blocking([&] { blocking.set_value(std::this_thread::get_id()); });
  EXPECT_NE(task.get_future().get(), std::this_thread::get_id());
  EXPECT_NE(blocking.get_future().get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace veltro::shell
