// The user-notification service on Linux: the freedesktop notification server
// (org.freedesktop.Notifications) on the session bus. All bus traffic happens on one private thread
// that runs its own GMainContext, so every completion handler runs there and never on the main
// thread, which is usually blocked waiting for the answer.
#include <gio/gio.h>
#include <pthread.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "base/c_boundary.h"
#include "base/fatal.h"
#include "linux/glib_ptr.h"
#include "linux/notifications/linux_notifications.h"
#include "linux/notifications/server_text.h"
#include "linux/notifications/session_bus.h"

namespace veltro::linux_backend {

namespace {

constexpr const char* application_name = "Veltro";
// A server that answers "access denied" has been told by its user not to show our notifications.
constexpr const char* access_denied = "org.freedesktop.DBus.Error.AccessDenied";

class DbusUserNotifications final : public platform::UserNotifications {
 public:
  explicit DbusUserNotifications(std::string desktop_entry)
      : desktop_entry_(std::move(desktop_entry)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_.get(), false)) {
    try {
      thread_ = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
      fatal_stop("failed to spawn notification service thread");
    }
    pthread_setname_np(thread_.native_handle(), "veltro-notify");
  }

  ~DbusUserNotifications() override {
    enqueue([this] { begin_shutdown(); }, true);
    thread_.join();  // then the loop goes, and the context with the wake-ups never dispatched
  }

  void get_settings(SettingsHandler handler) override {
    post([this, handler = std::move(handler)]() mutable {
      call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
           g_variant_new("(s)", notification_server_name), G_VARIANT_TYPE("(b)"),
           [handler = std::move(handler)](GVariant* reply, const std::optional<BusError>& error) mutable {
             gboolean owned = false;
             if (!error) g_variant_get(reply, "(b)", &owned);
             handler(owned ? platform::status_authorized : platform::status_not_determined);
           });
    });
  }

  // There is no permission prompt on this side: a server that answers may show our notifications.
  void request_authorization(std::uint32_t, AuthorizationHandler handler) override {
    post([this, handler = std::move(handler)]() mutable {
      call(notification_server_name, notification_server_path, notification_server_name, "GetServerInformation",
           nullptr, nullptr, [handler = std::move(handler)](GVariant*, std::optional<BusError> error) mutable {
             if (!error) return handler(true, std::nullopt);
             if (error->name == access_denied) return handler(false, std::nullopt);
             handler(false, std::move(error->message));
           });
    });
  }

  // The server's capabilities are asked each time: the server on the bus may have changed since.
  void add_request(platform::NotificationRequest request, AddHandler handler) override {
    post([this, request = std::move(request), handler = std::move(handler)]() mutable {
      call(notification_server_name, notification_server_path, notification_server_name, "GetCapabilities", nullptr,
           G_VARIANT_TYPE("(as)"),
           [this, request = std::move(request), handler = std::move(handler)](
               GVariant* reply, const std::optional<BusError>& error) mutable {
             // Unknown capabilities count as markup: escaped text shows oddly at worst, never as markup.
             bool markup = error || advertises(reply, body_markup);
             call(notification_server_name, notification_server_path, notification_server_name, "Notify",
                  notify_parameters(request, markup), nullptr,
                  [handler = std::move(handler)](GVariant*, std::optional<BusError> error) mutable {
                    if (error) return handler(std::move(error->message));
                    handler(std::nullopt);
                  });
           });
    });
  }

  void set_delegate(platform::NotificationDelegate& delegate) override { delegate_.store(&delegate); }

 private:
  std::string desktop_entry_;  // the installed desktop entry's name, the application identifier
  using Work = std::move_only_function<void()>;
  using Done = std::move_only_function<void(GVariant* reply, std::optional<BusError> error)>;

  struct PendingCall {
    DbusUserNotifications* service;
    Done done;
  };

  // Any thread. Runs `work` on the service thread; after shutdown it is destroyed unrun.
  void post(Work work) { enqueue(std::move(work), false); }

  // Any thread. `last` marks the shutdown job, after which nothing more is accepted.
  void enqueue(Work work, bool last) {
    {
      std::lock_guard guard(lock_);
      if (stopping_) return;
      stopping_ = last;
      queue_.push_back(std::move(work));
    }
    g_ptr<GSource> wake{g_idle_source_new()};
    g_source_set_callback(wake.get(), &DbusUserNotifications::drain, this, nullptr);
    g_source_attach(wake.get(), context_.get());
  }

  // Service thread.
  static gboolean drain(gpointer data) noexcept {
    return at_c_boundary(G_SOURCE_REMOVE, [self = static_cast<DbusUserNotifications*>(data)] {
      std::deque<Work> batch;
      {
        std::lock_guard guard(self->lock_);
        batch.swap(self->queue_);
      }
      for (Work& work : batch) work();
      return G_SOURCE_REMOVE;
    });
  }

  // Service thread: the thread's whole life.
  void serve() {
    g_main_context_push_thread_default(context_.get());
    cancellable_.reset(g_cancellable_new());
    g_main_loop_run(loop_.get());
    // Released on this thread, while its context is the thread's default.
    if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    connection_.reset();
    cancellable_.reset();
    g_main_context_pop_thread_default(context_.get());
  }

  // Service thread. Outstanding calls end as cancelled (their handlers dropped); the loop stops once
  // the last of them has come back.
  void begin_shutdown() {
    shutting_down_ = true;
    g_cancellable_cancel(cancellable_.get());
    if (in_flight_ == 0) g_main_loop_quit(loop_.get());
  }

  // Service thread.
  GDBusConnection* connection(std::optional<BusError>& error) {
    if (connection_ && !g_dbus_connection_is_closed(connection_.get())) return connection_.get();
    connection_.reset();
    if (auto connected = connect_session_bus())
      connection_ = std::move(*connected);
    else
      error = std::move(connected.error());
    return connection_.get();
  }

  // Service thread. Calls a method without a time limit; `done` runs on this thread with the reply or
  // the error, or is destroyed uncalled when the service shuts down first.
  void call(const char* bus_name, const char* path, const char* interface, const char* method, GVariant* parameters,
            const GVariantType* reply_type, Done done) {
    std::optional<BusError> error;
    GDBusConnection* bus = connection(error);
    if (!bus) {
      g_ptr<GVariant> unsent{parameters ? g_variant_ref_sink(parameters) : nullptr};
      return done(nullptr, std::move(error));
    }
    ++in_flight_;
    g_dbus_connection_call(bus, bus_name, path, interface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
                           G_MAXINT, cancellable_.get(), &DbusUserNotifications::on_reply,
                           new PendingCall{this, std::move(done)});
  }

  // Service thread.
  static void on_reply(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    DbusUserNotifications* self = static_cast<PendingCall*>(data)->service;
    at_c_boundary([&] {
      std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
      GError* failure = nullptr;
      g_ptr<GVariant> reply{g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure)};
      g_ptr<GError> error{failure};
      if (reply) return pending->done(reply.get(), std::nullopt);
      if (self->shutting_down_ && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
      pending->done(nullptr, take_error(std::move(error)));
    });
    if (--self->in_flight_ == 0 && self->shutting_down_) g_main_loop_quit(self->loop_.get());
  }

  static bool advertises(GVariant* capabilities, std::string_view wanted) {
    GVariantIter* items = nullptr;
    g_variant_get(capabilities, "(as)", &items);
    g_ptr<GVariantIter> iter{items};
    bool found = false;
    for (const gchar* capability = nullptr; !found && g_variant_iter_loop(iter.get(), "&s", &capability);) {
      found = wanted == capability;
    }
    return found;
  }

  // Service thread. Our name and icon (the theme icon named after the bundle id), title, body, no actions,
  // the server's default timeout; the hints carry the desktop entry and what the foreground delegate asked for.
  GVariant* notify_parameters(const platform::NotificationRequest& request, bool markup) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry_.c_str()));
    if (platform::NotificationDelegate* delegate = delegate_.load()) {
      const std::uint32_t options = delegate->will_present();
      if (!(options & platform::present_sound))
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(true));
      if (!(options & platform::present_list))
        g_variant_builder_add(&hints, "{sv}", "transient", g_variant_new_boolean(true));
    }
    const std::string title = server_text(request.title, markup), body = server_text(request.body, markup);
    return g_variant_new("(susss@asa{sv}i)", application_name, 0u, desktop_entry_.c_str(), title.c_str(), body.c_str(),
                         g_variant_new_strv(nullptr, 0), &hints, -1);
  }

  g_ptr<GMainContext> context_;
  g_ptr<GMainLoop> loop_;
  std::atomic<platform::NotificationDelegate*> delegate_{nullptr};

  std::mutex lock_;
  std::deque<Work> queue_;  // under lock_
  bool stopping_ = false;   // under lock_

  // Service thread only.
  g_ptr<GDBusConnection> connection_;
  g_ptr<GCancellable> cancellable_;
  std::size_t in_flight_ = 0;
  bool shutting_down_ = false;

  std::thread thread_;
};

}  // namespace

std::unique_ptr<platform::UserNotifications> make_user_notifications(std::string desktop_entry) {
  return std::make_unique<DbusUserNotifications>(std::move(desktop_entry));
}

}  // namespace veltro::linux_backend
