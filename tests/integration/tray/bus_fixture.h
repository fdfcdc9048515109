/*
 * Sets up a private session bus for the test binary and offers helpers to call objects on it and a
 * watcher that can come and go. The environment puts the bus's address into the process
 * environment before tests run, so the shared connection, made on first use, goes there. The tray
 * and the calling helpers share that connection and the test thread's main context, so the helpers
 * call asynchronously and run the context until the answer is in. The watcher has its own thread,
 * context and connection, and a lock guards the list of names it shares with the test.
 */
#pragma once
// A private session bus for the process, and a StatusNotifierWatcher on it that the test starts,
// stops and restarts: the tray under test registers its items there, and the test plays the panel
// (the host) by calling the items itself.
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linux/glib_ptr.h"
#include "processes.h"

namespace veltro::linux_backend {

// One bus daemon for the whole binary: the shared session connection the tray uses is made once per
// process and lives as long as the bus.
class PrivateBus : public ::testing::Environment {
 public:
  // The variable must be set before anything asks for the shared session connection, as GLib reads
  // the address when it makes that connection. If the bus didn't start, the assertion returns
  // first and the environment stays as it was.
  void SetUp() override {
    address_ = fakes::start_session_bus(stage_.emplace());
    ASSERT_FALSE(address_.empty());
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  void TearDown() override {
    // The shared connection would end the process when its bus goes.
    if (g_ptr<GDBusConnection> shared{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)})
      g_dbus_connection_set_exit_on_close(shared.get(), FALSE);
    stage_.reset();
  }
  static const std::string& address() { return address_; }

 private:
  // Optional, so the bus starts in SetUp and can be stopped in TearDown, ahead of this object's
  // own end.
  std::optional<fakes::Stage> stage_;
  static inline std::string address_;
};

// Runs the test thread's main context (where the tray dispatches) until `done` holds or the test's
// patience ends.
template <class F>
bool run_until(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the clock, so one that already holds dispatches nothing, and
  // one met by the last step still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The iteration doesn't block, so the deadline is looked at even when no event comes. The
    // pause of 1 ms is taken just when there was nothing to dispatch.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A method call from the test thread, answered while its main context runs (the item answers there).
inline g_ptr<GVariant> call(const std::string& destination, const std::string& path, const char* interface,
                            const char* method, GVariant* parameters, std::string* error_name = nullptr) {
  g_ptr<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
  struct Outcome {
    bool done = false;
    g_ptr<GVariant> reply;
    std::string error;
  } outcome;
  // A synchronous call would block the very thread that has to dispatch the item's reply. A
  // floating parameters value is consumed here, so callers pass a new one for each call.
  g_dbus_connection_call(
      bus.get(), destination.c_str(), path.c_str(), interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* failure = nullptr;
        out->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure));
        if (g_ptr<GError> error{failure}) {
          // An error sent over the bus has a name, such as
          // org.freedesktop.DBus.Error.ServiceUnknown, which tests can compare. A local one has
          // none, so its message is used.
          g_ptr<gchar> name{g_dbus_error_get_remote_error(error.get())};
          out->error = name ? name.get() : error->message;
        }
        out->done = true;
      },
      &outcome);
  EXPECT_TRUE(run_until([&] { return outcome.done; })) << method;
  // Written on success too, then as an empty string, so a caller that polls with the same variable
  // doesn't see an old error. Passing the pointer also means that a failure is acceptable; without
  // it, a missing reply fails the test.
  if (error_name != nullptr) *error_name = outcome.error;
  EXPECT_TRUE(outcome.reply || error_name != nullptr) << method << ": " << outcome.error;
  return std::move(outcome.reply);
}

inline g_ptr<GVariant> property(const std::string& destination, const std::string& path, const char* interface,
                                const char* name) {
  g_ptr<GVariant> reply =
      call(destination, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  // Get wraps the value in a variant inside a tuple. This unwraps it and yields a new reference,
  // which the returned pointer owns.
  g_variant_get(reply.get(), "(v)", &value);
  return g_ptr<GVariant>{value};
}

inline std::string printed(const g_ptr<GVariant>& value) {
  if (!value) return "(none)";
  // FALSE leaves out type annotations where it can: an unsigned 3 prints as "3", while an empty
  // array keeps its type, as in "@av []".
  g_ptr<gchar> text{g_variant_print(value.get(), FALSE)};
  return text.get();
}

// org.kde.StatusNotifierWatcher on a connection and thread of its own (the tray asks it once
// synchronously, which would wait forever for an answer from its own thread). Stopping it releases
// the name, as a watcher that exits does.
class FakeWatcher {
 public:
  explicit FakeWatcher(bool with_host) : with_host_(with_host), context_(g_main_context_new()) {
    std::promise<void> ready;
    auto started = ready.get_future();
    // Started in the body, when the members declared after the thread already exist. The wait that
    // follows means a finished constructor has the watcher's name requested and its loop pointer
    // set.
    thread_ = std::thread([this, &ready] { serve(ready); });
    started.wait();
  }
  ~FakeWatcher() {
    // The quit is queued as an event on the watcher's own context. Even if it is posted before the
    // loop begins to run it isn't lost, because the loop dispatches it once running.
    g_main_context_invoke(
        context_.get(),
        +[](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }

  // Returns a copy, because the watcher's thread may append while the test looks at the list.
  std::vector<std::string> registered() {
    std::lock_guard guard(lock_);
    return registered_;
  }

 private:
  void serve(std::promise<void>& ready) {
    // Must come before the object is registered: GDBus calls the handlers on the context that is
    // the thread's default at that moment.
    g_main_context_push_thread_default(context_.get());
    loop_ = g_main_loop_new(context_.get(), FALSE);
    g_ptr<GDBusConnection> connection{
        g_dbus_connection_new_for_address_sync(PrivateBus::address().c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr)};
    static const char xml[] = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
      <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
      <signal name="StatusNotifierHostRegistered"/>
    </interface></node>)xml";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeWatcher::on_call, &FakeWatcher::on_property, nullptr, {}};
    // The object is there before the name, so a tray that reacts to the name's appearance can
    // register at once.
    guint object = g_dbus_connection_register_object(connection.get(), "/StatusNotifierWatcher", node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
    g_ptr<GVariant> owned{g_dbus_connection_call_sync(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)};
    EXPECT_TRUE(owned);
    // Reached even when the name request failed, since the expectation above doesn't return, so
    // the constructor isn't left waiting.
    ready.set_value();
    g_main_loop_run(loop_);
    g_dbus_connection_unregister_object(connection.get(), object);
    // Closing the connection makes the bus release the name, which is how a tray learns that the
    // watcher has gone.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    connection.reset();
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_.get());
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      std::lock_guard guard(self->lock_);
      // Repeated registrations are kept, so the list's size counts calls. The entry is stored
      // before the reply goes out.
      self->registered_.emplace_back(service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                               gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    const std::string_view property = name;
    // Needs no lock: the flag is set before the thread starts and doesn't change.
    if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(self->with_host_);
    if (property == "ProtocolVersion") return g_variant_new_int32(0);
    std::lock_guard guard(self->lock_);
    std::vector<const char*> names;
    for (auto& registered : self->registered_) names.push_back(registered.c_str());
    // The strings are copied into the variant while the lock still holds the pointers valid. The
    // length is passed because the array has no closing null.
    return g_variant_new_strv(names.data(), static_cast<gssize>(names.size()));
  }

  bool with_host_;
  g_ptr<GMainContext> context_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> registered_;
};

}  // namespace veltro::linux_backend
