// The user-notification service on Linux: the freedesktop notification server
// (org.freedesktop.Notifications) on the session bus. All bus traffic happens on one private thread
// that runs its own GMainContext, so every completion handler runs there and never on the main
// thread, which is usually blocked waiting for the answer. The server numbers the notifications it
// shows; the service keeps which of its identifiers each number stands for, to replace, close and
// report on them.
#include <gio/gio.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/c_boundary.h"
#include "base/fatal.h"
#include "linux/glib_ptr.h"
#include "linux/notifications/linux_notifications.h"
#include "linux/notifications/server_text.h"
#include "linux/notifications/session_bus.h"
#include "linux/variant_strings.h"
#include "notifications/presentation.h"

namespace veltro::linux_backend {

namespace {

constexpr const char* application_name = "Veltro";
// A server that answers "access denied" has been told by its user not to show our notifications.
constexpr const char* access_denied = "org.freedesktop.DBus.Error.AccessDenied";
// Numbers of notifications the server never reported closed are forgotten beyond this many, oldest first.
constexpr std::size_t max_tracked = 512;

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
             // Everything else goes as asked: a server that cannot say what it shows ignores the rest.
             bool markup = true;
             if (!error) {
               g_ptr<GVariant> listed{g_variant_get_child_value(reply, 0)};
               const auto capabilities = strings_of(listed.get());
               markup = std::ranges::find(capabilities, body_markup) != capabilities.end();
               request = notifications::fit_to_server(std::move(request), capabilities);
             }
             std::string identifier = request.identifier;
             call(notification_server_name, notification_server_path, notification_server_name, "Notify",
                  notify_parameters(request, markup), G_VARIANT_TYPE("(u)"),
                  [this, identifier = std::move(identifier), handler = std::move(handler)](
                      GVariant* reply, std::optional<BusError> error) mutable {
                    if (error) return handler(std::move(error->message));
                    std::uint32_t number = 0;
                    g_variant_get(reply, "(u)", &number);
                    track(number, std::move(identifier));
                    handler(std::nullopt);
                  });
           });
    });
  }

  // Every CloseNotification is sent; the handler hears the first failure, once all have answered.
  void remove_delivered(std::vector<std::string> identifiers, AddHandler handler) override {
    post([this, identifiers = std::move(identifiers), handler = std::move(handler)]() mutable {
      std::vector<std::uint32_t> numbers;
      for (const auto& identifier : identifiers)
        if (auto number = number_of(identifier)) numbers.push_back(*number);
      if (numbers.empty()) return handler(std::nullopt);
      struct Closing {
        std::size_t left;
        std::optional<std::string> error;
        AddHandler handler;
      };
      auto closing = std::make_shared<Closing>(numbers.size(), std::nullopt, std::move(handler));
      for (std::uint32_t number : numbers) {
        call(notification_server_name, notification_server_path, notification_server_name, "CloseNotification",
             g_variant_new("(u)", number), nullptr, [this, number, closing](GVariant*, std::optional<BusError> error) {
               if (error && !closing->error) closing->error = std::move(error->message);
               if (!error) tracked_.erase(number);
               if (--closing->left == 0) closing->handler(std::move(closing->error));
             });
      }
    });
  }

  void set_delegate(platform::NotificationDelegate& delegate) override { delegate_.store(&delegate); }

  void set_responses(platform::NotificationResponses* responses) override {
    std::lock_guard guard(responses_lock_);
    responses_ = responses;
  }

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
    if (auto connected = connect_session_bus()) {
      connection_ = std::move(*connected);
    } else {
      error = std::move(connected.error());
      return nullptr;
    }
    subscribe(connection_.get());
    return connection_.get();
  }

  // Service thread. The server's reports on what the user did, and its coming and going, reach this
  // thread for as long as the connection lives.
  void subscribe(GDBusConnection* bus) {
    g_dbus_connection_signal_subscribe(bus, notification_server_name, notification_server_name, "ActionInvoked",
                                       notification_server_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       &DbusUserNotifications::on_signal, this, nullptr);
    g_dbus_connection_signal_subscribe(bus, notification_server_name, notification_server_name, "NotificationClosed",
                                       notification_server_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       &DbusUserNotifications::on_signal, this, nullptr);
    g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                       "/org/freedesktop/DBus", notification_server_name, G_DBUS_SIGNAL_FLAGS_NONE,
                                       &DbusUserNotifications::on_signal, this, nullptr);
  }

  // Service thread.
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer data) noexcept {
    at_c_boundary([&] {
      auto* self = static_cast<DbusUserNotifications*>(data);
      const std::string_view name = signal;
      std::uint32_t number = 0;
      if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &number, &action);
        if (auto found = self->tracked_.find(number); found != self->tracked_.end())
          self->report([&](platform::NotificationResponses& to) { to.chosen(found->second, action); });
      } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        g_variant_get(parameters, "(uu)", &number, nullptr);
        if (auto found = self->tracked_.find(number); found != self->tracked_.end()) {
          const std::string identifier = std::move(found->second);
          self->tracked_.erase(found);
          self->report([&](platform::NotificationResponses& to) { to.closed(identifier); });
        }
      } else if (name == "NameOwnerChanged") {
        // Another server (or none): what the former one showed has gone with it.
        for (auto& [gone, identifier] : std::exchange(self->tracked_, {}))
          self->report([&](platform::NotificationResponses& to) { to.closed(identifier); });
      }
    });
  }

  // Service thread. Calls the listener, if there is one, while it cannot be taken away.
  template <class Report>
  void report(Report&& call_listener) {
    std::lock_guard guard(responses_lock_);
    if (responses_ != nullptr) call_listener(*responses_);
  }

  // Service thread.
  void track(std::uint32_t number, std::string identifier) {
    std::erase_if(tracked_, [&](const auto& entry) { return entry.second == identifier; });
    tracked_[number] = std::move(identifier);
    if (tracked_.size() > max_tracked) tracked_.erase(tracked_.begin());
  }

  // Service thread. The number the server gave the notification shown with this identifier.
  std::optional<std::uint32_t> number_of(std::string_view identifier) const {
    for (const auto& [number, known] : tracked_)
      if (known == identifier) return number;
    return std::nullopt;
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

  // Service thread. Our name and icon (the theme icon named after the bundle id), title, body, the click
  // ("default") and the buttons, the server's default timeout, in place of the notification shown with
  // the same identifier; the hints carry the desktop entry, the urgency and what the foreground delegate
  // and the request asked for.
  GVariant* notify_parameters(const platform::NotificationRequest& request, bool markup) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry_.c_str()));
    bool silent = request.silent;
    if (platform::NotificationDelegate* delegate = delegate_.load()) {
      const std::uint32_t options = delegate->will_present();
      silent = silent || !(options & platform::present_sound);
      if (!(options & platform::present_list))
        g_variant_builder_add(&hints, "{sv}", "transient", g_variant_new_boolean(true));
    }
    if (silent) g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(true));
    if (request.urgency)
      g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(static_cast<guchar>(*request.urgency)));
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (request.clickable) {
      g_variant_builder_add(&actions, "s", std::string(platform::default_action).c_str());
      g_variant_builder_add(&actions, "s", "");
    }
    for (const auto& action : request.actions) {
      g_variant_builder_add(&actions, "s", action.id.c_str());
      g_variant_builder_add(&actions, "s", action.title.c_str());
    }
    const std::uint32_t replaces = number_of(request.identifier).value_or(0);
    const std::string title = server_text(request.title, markup), body = server_text(request.body, markup);
    return g_variant_new("(susssasa{sv}i)", application_name, replaces, desktop_entry_.c_str(), title.c_str(),
                         body.c_str(), &actions, &hints, -1);
  }

  g_ptr<GMainContext> context_;
  g_ptr<GMainLoop> loop_;
  std::atomic<platform::NotificationDelegate*> delegate_{nullptr};
  std::mutex responses_lock_;
  platform::NotificationResponses* responses_ = nullptr;  // under responses_lock_

  std::mutex lock_;
  std::deque<Work> queue_;  // under lock_
  bool stopping_ = false;   // under lock_

  // Service thread only.
  g_ptr<GDBusConnection> connection_;
  g_ptr<GCancellable> cancellable_;
  std::size_t in_flight_ = 0;
  bool shutting_down_ = false;
  std::map<std::uint32_t, std::string> tracked_;  // the server's number → our identifier

  std::thread thread_;
};

}  // namespace

std::unique_ptr<platform::UserNotifications> make_user_notifications(std::string desktop_entry) {
  return std::make_unique<DbusUserNotifications>(std::move(desktop_entry));
}

}  // namespace veltro::linux_backend
