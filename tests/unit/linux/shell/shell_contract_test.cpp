// What the application code relies on from either shell (platform::Shell), the windowed one and the
// headless one alike.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "linux/process/process.h"
#include "linux/shell/gtk_shell.h"
#include "shell/headless_shell.h"

namespace veltro::linux_backend {
namespace {

// How a test drives each shell's main loop from the main thread.
struct Headless {
  using Shell = shell::HeadlessShell;
  static constexpr const char* name = "HeadlessShell";
  static constexpr bool has_display = false;
  // The headless shell takes its executable lookup as a constructor argument, so the path the last
  // tasks test asks for comes from current_executable_path.
  static std::unique_ptr<Shell> make() { return std::make_unique<Shell>(current_executable_path); }
  static void run_until(Shell& shell, const std::atomic<bool>& flag) {
    shell.run_until([&] { return flag.load(); });
  }
  // Runs whatever the loop would still dispatch.
  static void run_pending(Shell& shell) {
    // The condition never turns true, so this returns only because the loop has ended. Both tests
    // that use it call end_loop first.
    shell.run_until([] { return false; });
  }
};

struct Gtk {
  using Shell = GtkShell;
  static constexpr const char* name = "GtkShell";
  static constexpr bool has_display = true;  // the binary's virtual display
  static std::unique_ptr<Shell> make() { return std::make_unique<Shell>(); }
  // TRUE lets each iteration sleep until a source is ready, and the flag is looked at again only
  // after one was dispatched. The flag therefore has to be set by something running on this loop,
  // as the jobs and timers here do.
  static void run_until(Shell&, const std::atomic<bool>& flag) {
    while (!flag) g_main_context_iteration(nullptr, TRUE);
  }
  // FALSE makes each iteration return at once, with false when nothing was dispatched, so this
  // drains what is ready without waiting for anything later.
  static void run_pending(Shell&) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
};

// Counts destructions of jobs that never ran.
struct Witness {
  // Shared with every guard rather than owned by the witness alone: the fixture destroys its
  // witness before its shell, and a job still held by the shell then counts itself on a live
  // integer.
  std::shared_ptr<std::atomic<int>> unrun = std::make_shared<std::atomic<int>>(0);
  // The job keeps a reference to ran, which must outlive any run of it. The guard sits behind a
  // shared_ptr so that copying or moving the job does not count; only the end of the last copy
  // does, and only if the body never ran.
  platform::Job job(std::atomic<bool>& ran) {
    struct Guard {
      std::shared_ptr<std::atomic<int>> unrun;
      bool done = false;
      ~Guard() {
        if (!done) ++*unrun;
      }
    };
    auto guard = std::make_shared<Guard>();
    guard->unrun = unrun;
    return [&ran, guard] {
      ran = true;
      guard->done = true;
    };
  }
};

// Kind supplies the shell type, how to make it, how to turn its loop and whether it has a display,
// so one test body covers both shells.
template <class Kind>
class ShellContract : public ::testing::Test {
 protected:
  // Constructed on the test's thread, which is so the shell's main thread.
  std::unique_ptr<typename Kind::Shell> shell = Kind::make();
  Witness witness;
};

using Shells = ::testing::Types<Headless, Gtk>;
// Gives the suites readable names, such as ShellContract/GtkShell in place of ShellContract/1.
struct ShellName {
  template <class Kind>
  static std::string GetName(int) {
    return Kind::name;
  }
};
TYPED_TEST_SUITE(ShellContract, Shells, ShellName);

TYPED_TEST(ShellContract, MainThreadJobsRunInPlace) {
  std::atomic<bool> ran = false;
  // No loop is turned before the checks below, so the job can only have run inside this call.
  ASSERT_TRUE(this->shell->run_on_main_thread(this->witness.job(ran)).has_value());
  EXPECT_TRUE(ran);
  EXPECT_EQ(*this->witness.unrun, 0);
}

TYPED_TEST(ShellContract, JobsFromOtherThreadsRunOnTheLoop) {
  auto& shell = *this->shell;
  std::atomic<bool> ran = false;
  std::atomic<bool> on_main = false;
  // A plain variable is enough: it is written before the job stores the atomic flag and read after
  // the worker is joined.
  std::thread::id ran_on;
  std::thread worker([&] {
    auto queued = shell.run_on_main_thread([&, job = this->witness.job(ran)]() mutable {
      on_main = shell.is_main_thread();
      ran_on = std::this_thread::get_id();
      // Comes last because it sets the flag that ends run_until; the two values above are then
      // already written.
      job();
    });
    EXPECT_TRUE(queued.has_value());
  });
  // The main thread turns the loop while the worker posts. Joining first would leave the job
  // waiting in the queue with nobody to run it.
  TypeParam::run_until(shell, ran);
  worker.join();
  EXPECT_TRUE(on_main);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(*this->witness.unrun, 0);
}

TYPED_TEST(ShellContract, AfterTheLoopJobsAreRefusedAndDestroyedUnrun) {
  auto& shell = *this->shell;
  auto& witness = this->witness;
  std::atomic<bool> ran = false;
  // Queued before the loop ends but never dispatched.
  std::thread([&] { ASSERT_TRUE(shell.run_on_main_thread(witness.job(ran)).has_value()); }).join();
  // The job was posted from another thread, since on the main thread it would have run in place.
  // Ending the loop destroys it at once, without waiting for the shell's own destruction.
  shell.end_loop();
  EXPECT_EQ(*witness.unrun, 1);
  std::thread([&] {
    auto refused = shell.run_on_main_thread(witness.job(ran));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "event loop has ended");
  }).join();
  // A refused job is not kept either: the count goes from 1 to 2 by the time the thread is joined.
  EXPECT_EQ(*witness.unrun, 2);
  TypeParam::run_pending(shell);
  EXPECT_FALSE(ran);
}

TYPED_TEST(ShellContract, TimersRunOnTheLoopInTheOrderTheyAreDueUnlessCancelled) {
  using namespace std::chrono_literals;
  auto& shell = *this->shell;
  std::vector<std::string> order;
  std::atomic<bool> last = false;
  std::atomic<bool> cancelled_ran = false;
  // Started in the order 40, 20, 0, 60, so the expected order can only come from the due times.
  // The vector needs no lock because the callbacks run on the loop that this thread turns.
  shell.start_timer(40ms, [&] { order.emplace_back(shell.is_main_thread() ? "40 on main" : "40 elsewhere"); });
  const platform::TimerId cancelled = shell.start_timer(20ms, this->witness.job(cancelled_ran));
  shell.start_timer(0ms, [&] { order.emplace_back("0"); });
  // The latest timer ends the loop. By then the cancelled one, due at 20 ms, would have run had it
  // still been waiting.
  shell.start_timer(60ms, [&] {
    order.emplace_back("60");
    last = true;
  });
  shell.cancel_timer(cancelled);
  shell.cancel_timer(cancelled);  // a second time, and an unknown id, change nothing
  shell.cancel_timer(987654321);
  TypeParam::run_until(shell, last);
  EXPECT_EQ(order, (std::vector<std::string>{"0", "40 on main", "60"}));
  EXPECT_FALSE(cancelled_ran);
  EXPECT_EQ(*this->witness.unrun, 1);
}

TYPED_TEST(ShellContract, TimersWaitingWhenTheLoopEndsAreDestroyedUnrun) {
  std::atomic<bool> ran = false;
  // Due immediately, yet it must not run: the loop is not turned between here and end_loop.
  this->shell->start_timer(std::chrono::milliseconds(0), this->witness.job(ran));
  this->shell->end_loop();
  TypeParam::run_pending(*this->shell);
  EXPECT_FALSE(ran);
  EXPECT_EQ(*this->witness.unrun, 1);
}

TYPED_TEST(ShellContract, TasksRunOnWorkersAndUnknownWindowsAreAbsent) {
  auto& shell = *this->shell;
  struct Seen {
    std::thread::id thread;
    bool main;
  };
  std::promise<Seen> task, blocking;
  shell.spawn_task([&] { task.set_value({std::this_thread::get_id(), shell.is_main_thread()}); });
  shell.spawn_blocking([&] { blocking.set_value({std::this_thread::get_id(), shell.is_main_thread()}); });
  // get() waits for each task's answer, so the references the tasks capture are still good while
  // they run.
  for (auto* seen : {&task, &blocking}) {
    const Seen worker = seen->get_future().get();
    EXPECT_NE(worker.thread, std::this_thread::get_id());
    EXPECT_FALSE(worker.main);
  }
  EXPECT_EQ(shell.window("main"), nullptr);
  auto exe = shell.executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute());
}

// Without windows the list is empty; without a display there are no monitors and no pointer: empty and
// null, never a made-up screen at 0,0. Neither display has a settings daemon saying "dark".
TYPED_TEST(ShellContract, DisplayQueriesAnswerOnlyWhatTheDisplayTells) {
  auto& shell = *this->shell;
  EXPECT_TRUE(shell.window_labels().empty());
  EXPECT_EQ(shell.monitors().empty(), !TypeParam::has_display);
  EXPECT_EQ(shell.cursor_position().has_value(), TypeParam::has_display);
  EXPECT_EQ(shell.theme(), platform::Theme::light);
}

}  // namespace
}  // namespace veltro::linux_backend
