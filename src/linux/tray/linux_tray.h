#pragma once
// The tray on Linux: StatusNotifierItems on the session bus, their menus over com.canonical.dbusmenu.
#include <memory>

#include "platform/tray.h"

namespace veltro::linux_backend {

// Main thread (the thread of the default main context). Connects to the session bus at first use,
// so a tool that never shows an item never connects.
std::unique_ptr<platform::Tray> make_tray();

}  // namespace veltro::linux_backend
