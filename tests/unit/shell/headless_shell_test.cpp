// The headless shell's own behaviour; what it shares with the windowed shell is tested against both in
// tests/unit/linux/shell.
#include "shell/headless_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace veltro::shell {
namespace {

// Even on the main thread: nothing runs once the loop has ended.
TEST(HeadlessShell, RefusesJobsOnceTheLoopHasEnded) {
  HeadlessShell shell;
  shell.end_loop();
  bool ran = false;
  auto status = shell.run_on_main_thread([&] { ran = true; });
  EXPECT_EQ(status.error(), "event loop has ended");
  EXPECT_FALSE(ran);
}

// Queued jobs run in order, with the jobs they queue, and the timers that are due; then it returns
// instead of waiting.
TEST(HeadlessShell, RunsThePendingJobsWithoutWaiting) {
  HeadlessShell shell;
  std::vector<int> ran;
  shell.start_timer(std::chrono::hours(1), [&] { ran.push_back(0); });
  shell.start_timer(std::chrono::milliseconds(0), [&] { ran.push_back(4); });
  std::thread([&] {
    (void)shell.run_on_main_thread([&] { ran.push_back(1); });
    (void)shell.run_on_main_thread([&] {
      ran.push_back(2);
      std::thread([&] { (void)shell.run_on_main_thread([&] { ran.push_back(3); }); }).join();
    });
  }).join();
  shell.run_pending();
  EXPECT_EQ(ran, (std::vector{1, 2, 3, 4}));
  shell.run_pending();
  EXPECT_EQ(ran.size(), 4u);
}

}  // namespace
}  // namespace veltro::shell
