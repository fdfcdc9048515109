/*
 * Registers the object that tells the service how to present notifications while the application
 * is in front, and starts the permission check at startup. setup_notifications posts
 * install_delegate to the main thread for a bundle launch and just logs otherwise. The posted job
 * holds the Notifications object by reference, so that object must still exist when it runs.
 */
#include "notifications/delegate.h"

#include "base/fatal.h"
#include "base/log.h"
#include "notifications/bundled.h"
#include "notifications/notifications.h"

namespace veltro::notifications::delegate {

namespace {

class VeltroNotificationDelegate final : public platform::NotificationDelegate {
 public:
  // The qualified name reaches the free function; an unqualified call would find this method and
  // recurse without end.
  std::uint32_t will_present() override { return delegate::will_present(); }
};

// Main thread. The one instance, created on first use and kept for the life of the process.
platform::NotificationDelegate& delegate_instance() {
  // Never deleted, so the reference given to the service stays valid even during process exit.
  static auto* const instance = new VeltroNotificationDelegate();
  return *instance;
}

}  // namespace

std::uint32_t will_present() { return presentation_options; }

void install_delegate(Notifications& notifications) {
  // The exchange returns false to the first caller alone, so concurrent or repeated calls cannot
  // register twice.
  if (!notifications.delegate_installed.exchange(true, std::memory_order_acq_rel)) {
    if (!notifications.shell.is_main_thread()) fatal_stop("notification delegate requires main thread");
    notifications.center.set_delegate(delegate_instance());
    log_line("macOS notification delegate installed");
  }
  bundled::startup_permission_check(notifications.center);
}

Status setup_notifications(Notifications& notifications) {
  if (!is_app_bundle(notifications.shell)) {
    log_line("macOS notifications: unbundled binary \u2014 notifications appear as Terminal in System Settings");
    return {};
  }
  (void)notifications.shell.run_on_main_thread([&notifications] { install_delegate(notifications); });
  return {};
}

}  // namespace veltro::notifications::delegate
