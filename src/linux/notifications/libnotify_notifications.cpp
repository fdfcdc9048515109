// The legacy library on Linux: libnotify. Its application name plays the role of the identity the
// notifications are attributed to; like that identity it is set once per process.
#include <errno.h>
#include <libnotify/notify.h>

#include <string>

#include "linux/glib_ptr.h"
#include "linux/notifications/linux_notifications.h"
#include "linux/notifications/server_text.h"

namespace veltro::linux_backend {

namespace {

// Asked before each notification: the server on the bus may have changed since the last one. Unknown
// capabilities count as markup, as for the notification service.
bool server_reads_markup() {
  GList* capabilities = notify_get_server_caps();
  bool found = capabilities == nullptr;
  for (GList* item = capabilities; item != nullptr && !found; item = item->next) {
    found = body_markup == static_cast<const char*>(item->data);
  }
  g_list_free_full(capabilities, g_free);
  return found;
}

class LibnotifyNotifications final : public platform::LegacyNotifications {
 public:
  // A development run has no desktop entry of its own, so its reminders go by the program's own name.
  std::string unbundled_attribution() const override { return program_invocation_short_name; }

  Status set_application_identity(std::string_view identifier) override {
    if (notify_is_initted()) return fail("application identity already set");
    const std::string name(identifier);
    if (!notify_init(name.c_str())) return fail("notification library could not start");
    return {};
  }

  Status show(std::string_view title, std::string_view body) override {
    if (!notify_is_initted()) return fail("notification library not started");
    const bool markup = server_reads_markup();
    const std::string summary = server_text(title, markup), text = server_text(body, markup);
    g_ptr<NotifyNotification> notification{
        notify_notification_new(summary.c_str(), text.c_str(), program_invocation_short_name)};
    GError* failure = nullptr;
    const bool shown = notify_notification_show(notification.get(), &failure);
    g_ptr<GError> error{failure};
    if (shown) return {};
    return fail(error ? error->message : "notification could not be shown");
  }
};

}  // namespace

std::unique_ptr<platform::LegacyNotifications> make_legacy_notifications() {
  return std::make_unique<LibnotifyNotifications>();
}

}  // namespace veltro::linux_backend
