// What the session bus says for support: the notification server's description and whether a tray host
// is there. Each asks on a connection of its own, made and closed in the call.
#include <string>

#include "linux/notifications/linux_notifications.h"
#include "linux/notifications/session_bus.h"
#include "linux/variant_strings.h"

namespace veltro::linux_backend {
namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
// Long enough for a server that is started on the first call.
constexpr int call_timeout_ms = 10000;

// Move-only owner of one bus connection. The destructor closes it, so the early returns in the
// functions below need no cleanup of their own.
class Session {
 public:
  static Result<Session> connect() {
    auto connected = connect_session_bus();
    if (!connected) return fail(connected.error().message);
    return Session(std::move(*connected));
  }
  Session(Session&&) = default;
  ~Session() {
    // A moved-from Session, such as the temporary that connect() turns into its Result, holds no
    // connection and must skip the close.
    if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
  }

  // Blocks the calling thread until a reply, an error or the timeout. GDBus takes over a floating
  // `parameters`, so callers pass a fresh g_variant_new() and never release it. A reply of another
  // type than `reply_type` comes back as an error, which is why callers unpack without checking.
  Result<g_ptr<GVariant>> call(const char* name, const char* path, const char* interface, const char* method,
                               GVariant* parameters, const char* reply_type, GDBusCallFlags flags) {
    GError* failure = nullptr;
    g_ptr<GVariant> reply{g_dbus_connection_call_sync(bus_.get(), name, path, interface, method, parameters,
                                                      G_VARIANT_TYPE(reply_type), flags, call_timeout_ms, nullptr,
                                                      &failure)};
    if (!reply) return fail(take_error(g_ptr<GError>{failure}).message);
    return reply;
  }

  // Asks the bus daemon itself, so the question does not start the service that would own the
  // name.
  Result<bool> has_owner(const char* name) {
    auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                      g_variant_new("(s)", name), "(b)", G_DBUS_CALL_FLAGS_NONE);
    if (!reply) return fail(reply.error());
    // g_variant_get() writes a whole gboolean, which is an int; the address of a C++ bool would be
    // too small for it.
    gboolean owned = false;
    g_variant_get(reply->get(), "(b)", &owned);
    return owned != 0;
  }

 private:
  explicit Session(g_ptr<GDBusConnection> bus) : bus_(std::move(bus)) {}
  g_ptr<GDBusConnection> bus_;
};

}  // namespace

Result<platform::NotificationServerFacts> describe_notification_server() {
  auto session = Session::connect();
  if (!session) return fail(session.error());
  // Started when it is activatable, as the application's first notification would start it.
  auto info = session->call(notification_server_name, notification_server_path, notification_server_name,
                            "GetServerInformation", nullptr, "(ssss)", G_DBUS_CALL_FLAGS_NONE);
  if (!info) return fail(info.error());
  // The & in the format borrows: these pointers lead into the data of `info` and are good only
  // while it lives.
  const gchar *name = nullptr, *vendor = nullptr, *version = nullptr, *spec_version = nullptr;
  g_variant_get(info->get(), "(&s&s&s&s)", &name, &vendor, &version, &spec_version);
  platform::NotificationServerFacts facts{name, vendor, version, spec_version, {}};
  auto capabilities = session->call(notification_server_name, notification_server_path, notification_server_name,
                                    "GetCapabilities", nullptr, "(as)", G_DBUS_CALL_FLAGS_NONE);
  if (!capabilities) return fail(capabilities.error());
  // The reply is a tuple, (as), so the array itself is its child 0. The child comes with a
  // reference of its own, which `list` releases.
  g_ptr<GVariant> list{g_variant_get_child_value(capabilities->get(), 0)};
  facts.capabilities = strings_of(list.get());
  return facts;
}

Result<bool> tray_host_registered() {
  auto session = Session::connect();
  if (!session) return fail(session.error());
  // Never started for the question: no watcher running is no tray.
  auto watched = session->has_owner(watcher_name);
  // Passes on both a failed question and a plain false. The watcher can still leave before the
  // next call, which then fails instead of starting it.
  if (!watched || !*watched) return watched;
  auto reply = session->call(watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"), "(v)",
                             G_DBUS_CALL_FLAGS_NO_AUTO_START);
  if (!reply) return fail(reply.error());
  // Properties.Get answers (v): child 0 is the box, and opening the box gives the value, so
  // (<true>,) becomes <true> and then true.
  g_ptr<GVariant> boxed{g_variant_get_child_value(reply->get(), 0)};
  g_ptr<GVariant> value{g_variant_get_variant(boxed.get())};
  // "(v)" says nothing about what is inside the box. Without this check another type would make
  // g_variant_get_boolean() return false, which would read as no tray host.
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
    return fail(std::string("IsStatusNotifierHostRegistered is not a boolean but ") +
                g_variant_get_type_string(value.get()));
  return g_variant_get_boolean(value.get()) != 0;
}

}  // namespace veltro::linux_backend
