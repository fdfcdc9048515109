// The headless shell's own behaviour; what it shares with the windowed shell is tested against both in
// tests/unit/linux/shell.
#include "shell/headless_shell.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace veltro::shell
