#pragma once
// Keeps the main window in the user's hands when the hosted application cannot load, its content
// process dies or hangs: the built-in page stands in, the shell tries again by itself (sooner when the
// network comes back), and a page that died is reloaded once.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "linux/glib_ptr.h"

#include "shell/policy/load_recovery.h"

namespace veltro::linux_backend {

class LoadFailureController {
 public:
  // Main thread. Watches `view` until it is destroyed.
  explicit LoadFailureController(WebKitWebView* view);
  ~LoadFailureController();
  LoadFailureController(const LoadFailureController&) = delete;
  LoadFailureController& operator=(const LoadFailureController&) = delete;

 private:
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                 LoadFailureController* self) noexcept;
  static gboolean on_tls_errors(WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                LoadFailureController* self) noexcept;
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, LoadFailureController* self) noexcept;
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            LoadFailureController* self) noexcept;
  static void on_responsiveness(WebKitWebView*, GParamSpec*, LoadFailureController* self) noexcept;
  static void on_network_changed(GNetworkMonitor*, gboolean available, LoadFailureController* self) noexcept;

  void stand_in(veltro::shell::LoadProblem problem, std::string details);
  void try_again();
  void end_hang();
  // Remembers the view's page as the one to go back to, when it is a web page.
  void remember_page();
  void forget_view();

  WebKitWebView* view_;
  GNetworkMonitor* monitor_;
  std::vector<Connection> signals_;  // on the view and the monitor, until the view goes
  std::string target_;               // the hosted application's page to go back to
  bool waiting_ = false;             // the built-in page stands in and the shell tries again by itself
  veltro::shell::RetrySchedule schedule_;
  veltro::shell::RestartGuard restarts_;
  guint retry_timer_ = 0;
  guint hang_timer_ = 0;
};

}  // namespace veltro::linux_backend
