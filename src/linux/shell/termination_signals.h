#pragma once
// The desktop session ends the application with SIGTERM, a terminal with SIGINT: either quits it the
// way closing its window does, so the process ends through its normal exit path.
#include <gio/gio.h>

namespace veltro::linux_backend {

// Main thread, before the application's loop runs; for the life of the process.
void quit_on_termination_signals(GApplication* app);

}  // namespace veltro::linux_backend
