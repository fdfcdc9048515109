/*
 * Opens the session bus in two blocking steps, address lookup and then connection, and turns the
 * GError of a failed step into a BusError with its own copies of the strings.
 */
#include "linux/notifications/session_bus.h"

namespace veltro::linux_backend {

BusError take_error(g_ptr<GError> error) {
  BusError out;
  // Read before the strip: a name GLib has no registered code for is found only in the message's
  // prefix. "GDBus.Error:org.x.Busy: wait" gives the name "org.x.Busy" and the message "wait".
  if (g_ptr<gchar> name{g_dbus_error_get_remote_error(error.get())}) out.name = name.get();
  g_dbus_error_strip_remote_error(error.get());
  out.message = error->message;
  return out;
}

std::expected<g_ptr<GDBusConnection>, BusError> connect_session_bus() {
  GError* failure = nullptr;
  g_ptr<GDBusConnection> connection;
  if (g_ptr<gchar> address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure)}) {
    connection.reset(
        g_dbus_connection_new_for_address_sync(address.get(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &failure));
  }
  // One `failure` serves both steps, since the second runs only when the first left it null.
  if (!connection) return std::unexpected(take_error(g_ptr<GError>{failure}));
  return connection;
}

}  // namespace veltro::linux_backend
