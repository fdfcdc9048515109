#pragma once
// The session bus as the notification services reach it: a private connection and the errors' texts.
#include <gio/gio.h>

#include <expected>
#include <string>

#include "linux/glib_ptr.h"

namespace veltro::linux_backend {

inline constexpr const char* notification_server_name = "org.freedesktop.Notifications";
inline constexpr const char* notification_server_path = "/org/freedesktop/Notifications";

struct BusError {
  std::string name;     // the D-Bus error name, empty for local failures
  std::string message;  // without the "GDBus.Error:name: " prefix
};

BusError take_error(g_ptr<GError> error);

// Any thread, blocking. A private connection: the shared one would end the process when the bus goes. Its
// signals are dispatched in the calling thread's default main context.
std::expected<g_ptr<GDBusConnection>, BusError> connect_session_bus();

}  // namespace veltro::linux_backend
