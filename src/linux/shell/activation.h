#pragma once
// The launcher's permission to bring a window forward (Wayland's activation token), carried from the
// launch that received it to the instance that owns the window.
#include <gtk/gtk.h>

#include <string>

namespace veltro::linux_backend {

// Before any thread starts. The token this process's launcher gave it (XDG_ACTIVATION_TOKEN, which
// GTK 3 does not read), taken out of the environment so that the processes the application starts do
// not inherit it; empty without one.
std::string take_launch_token();

// Main thread. A GtkApplication whose launch also sends `launch_token` to the instance that handles it,
// in the platform data.
GtkApplication* new_activated_application(const char* id, GApplicationFlags flags, const std::string& launch_token);

// Main thread, while a launch is handled: on Wayland, the next window presented comes forward with the
// launch's token. Without one the compositor decides, and usually leaves the window where it is.
void take_activation_token(GApplicationCommandLine* launch);

}  // namespace veltro::linux_backend
