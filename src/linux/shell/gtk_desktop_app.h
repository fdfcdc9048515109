#pragma once
// The windowed shell on GTK 3 + WebKitGTK.
#include <memory>

#include "shell/desktop_app.h"

namespace veltro::linux_backend {

// Main thread. The calling thread becomes the shell's main thread.
std::unique_ptr<shell::DesktopApp> make_desktop_app();

}  // namespace veltro::linux_backend
