#include "shell/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace veltro::shell {
namespace {

// Jobs that hold their worker until a later job runs: with a fixed set of workers the later job
// would never start and neither would they end.
TEST(ThreadPool, AJobNeverWaitsBehindRunningOnes) {
  std::atomic<bool> released = false;
  auto release = [&released] {
    released = true;
    released.notify_all();
  };
  std::atomic<int> finished = 0;
  std::promise<void> later_ran;
  auto later = later_ran.get_future();
  {
    ThreadPool pool(2);
    for (int i = 0; i < 6; ++i) {
      pool.submit([&] {
        released.wait(false);
        ++finished;
      });
    }
    pool.submit([&] {
      later_ran.set_value();
      release();
    });
    // A guard against hanging forever, not a speed bar.
    bool ran = later.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    release();  // so that the pool's end does not wait forever when the later job never ran
    EXPECT_TRUE(ran);
  }
  EXPECT_EQ(finished, 6);
}

}  // namespace
}  // namespace veltro::shell
