/*
 * Hands jobs to GtkShell from the main thread and from others, and checks on which thread they run
 * or, once the loop has ended, that they are destroyed without running. Witness makes jobs that
 * count such destructions, and iterate_until turns the default GLib context by hand in place of a
 * running loop. The flags are atomic because threads share them.
 */
#include "linux/shell/gtk_shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace veltro::linux_backend {
namespace {

// Counts destructions of jobs that never ran.
struct Witness {
  // Shared with the guards, so the counter outlives the Witness if a job does.
  std::shared_ptr<std::atomic<int>> unrun = std::make_shared<std::atomic<int>>(0);
  platform::Job job(std::atomic<bool>& ran) {
    struct Guard {
      std::shared_ptr<std::atomic<int>> unrun;
      bool done = false;
      ~Guard() {
        if (!done) ++*unrun;
      }
    };
    // Held by shared_ptr so that a copied job counts once, when its last copy goes.
    auto guard = std::make_shared<Guard>();
    guard->unrun = unrun;
    return [&ran, guard] {
      ran = true;
      guard->done = true;
    };
  }
};

// Each iteration blocks until a source is ready, so the flag must be raised by a job this context
// dispatches.
void iterate_until(const std::atomic<bool>& flag) {
  while (!flag) g_main_context_iteration(nullptr, TRUE);
}

TEST(GtkShell, MainThreadJobsRunInPlaceOrOnTheLoop) {
  GtkShell shell;
  Witness witness;
  std::atomic<bool> inline_ran = false;
  ASSERT_TRUE(shell.run_on_main_thread(witness.job(inline_ran)).has_value());
  EXPECT_TRUE(inline_ran);

  std::atomic<bool> queued_ran = false;
  std::atomic<bool> on_main = false;
  std::thread worker([&] {
    auto queued = shell.run_on_main_thread([&, job = witness.job(queued_ran)]() mutable {
      // Stored before job() raises queued_ran, so the answer is there when iterate_until returns.
      on_main = shell.is_main_thread();
      job();
    });
    EXPECT_TRUE(queued.has_value());
  });
  iterate_until(queued_ran);
  worker.join();
  EXPECT_TRUE(on_main);
  EXPECT_EQ(*witness.unrun, 0);
}

TEST(GtkShell, AfterTheLoopJobsAreRefusedAndDestroyedUnrun) {
  GtkShell shell;
  Witness witness;
  std::atomic<bool> ran = false;
  // Queued before the loop ends but never dispatched.
  std::thread([&] { ASSERT_TRUE(shell.run_on_main_thread(witness.job(ran)).has_value()); }).join();
  shell.end_loop();
  EXPECT_EQ(*witness.unrun, 1);
  std::thread([&] {
    auto refused = shell.run_on_main_thread(witness.job(ran));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "event loop has ended");
  }).join();
  // The refused job is destroyed too, taking the count from 1 to 2.
  EXPECT_EQ(*witness.unrun, 2);
  // Drains the context: a source left behind by the queued job would show up in ran.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(ran);
}

TEST(GtkShell, TasksRunOnWorkersAndUnknownWindowsAreAbsent) {
  GtkShell shell;
  std::atomic<bool> task_ran = false;
  std::atomic<bool> blocking_ran = false;
  shell.spawn_task([&] { task_ran = !shell.is_main_thread(); });
  shell.spawn_blocking([&] { blocking_ran = !shell.is_main_thread(); });
  while (!task_ran || !blocking_ran) std::this_thread::yield();
  EXPECT_EQ(shell.window("main"), nullptr);
  auto exe = shell.executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute());
}

}  // namespace
}  // namespace veltro::linux_backend
