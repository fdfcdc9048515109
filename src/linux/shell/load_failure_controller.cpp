/*
 * Turns load failures, dead or hung web processes and network changes into one recovery cycle for
 * a web view. Failures that qualify go through stand_in, which loads the built-in page and, for
 * problems that retry by themselves, arms a timer that leads to try_again. A failed retry comes
 * back through the failure handlers and takes the next pause, while a committed web page ends the
 * cycle. target_ carries the address to return to across all of this. The signal handlers and
 * timers hold a bare pointer to the controller, so forget_view has to drop them before the view or
 * the controller goes.
 */
#include "linux/shell/load_failure_controller.h"

#include "base/c_boundary.h"
#include "base/log.h"

#include <cstdio>

namespace veltro::linux_backend {

namespace {

using veltro::shell::LoadError;
using veltro::shell::LoadProblem;

// A content process that does not answer for this long is ended and the built-in page offers a reload.
constexpr guint hang_seconds = 10;

// The null check matters because a view has no URI before its first load. Failures of addresses
// with another scheme are left to WebKit.
bool is_web_page(const char* uri) {
  return uri != nullptr && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://"));
}

// The domain is tested before the code, because GError codes are only unique within their domain.
LoadError load_error(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR) return LoadError::name_resolution;
  if (error->domain == G_TLS_ERROR) return LoadError::tls;
  // WebKit also reports a load as failed when a policy decision interrupts it or it turns into a
  // download, so these count as cancelled rather than as a network fault.
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR) return LoadError::cancelled;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return error->code == WEBKIT_NETWORK_ERROR_CANCELLED ? LoadError::cancelled : LoadError::other;
  }
  if (error->domain != G_IO_ERROR) return LoadError::other;
  switch (error->code) {
    case G_IO_ERROR_CANCELLED: return LoadError::cancelled;
    case G_IO_ERROR_HOST_NOT_FOUND: return LoadError::name_resolution;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_HOST_UNREACHABLE: return LoadError::network_unreachable;
    case G_IO_ERROR_CONNECTION_REFUSED: return LoadError::refused;
    // GLib defines G_IO_ERROR_CONNECTION_CLOSED as the same value as G_IO_ERROR_BROKEN_PIPE, so a
    // broken pipe ends up here too.
    case G_IO_ERROR_CONNECTION_CLOSED:
    case G_IO_ERROR_NOT_CONNECTED: return LoadError::reset;
    case G_IO_ERROR_TIMED_OUT: return LoadError::timed_out;
    default: return LoadError::other;
  }
}

// The certificate problems in words, for the built-in page's details.
std::string tls_details(GTlsCertificateFlags errors) {
  static constexpr std::pair<GTlsCertificateFlags, const char*> names[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "the certificate's issuer is not trusted"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "the certificate is for another site"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "the certificate is not valid yet"},
      {G_TLS_CERTIFICATE_EXPIRED, "the certificate has expired"},
      {G_TLS_CERTIFICATE_REVOKED, "the certificate was revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "the certificate uses an insecure algorithm"},
  };
  // The flags are a bit set and several may be set at once. Unknown issuer plus expired gives "TLS
  // certificate errors: the certificate's issuer is not trusted, the certificate has expired";
  // with no listed flag set, the text stays without a colon.
  std::string text = "TLS certificate errors";
  const char* separator = ": ";
  for (auto [flag, name] : names) {
    if ((errors & flag) == 0) continue;
    text += separator;
    text += name;
    separator = ", ";
  }
  return text;
}

void log(const std::string& line) { write_log_line("[veltro-shell] " + line); }

}  // namespace

// The network monitor is GLib's shared default instance, borrowed and not released here.
LoadFailureController::LoadFailureController(WebKitWebView* view)
    : view_(view), monitor_(g_network_monitor_get_default()) {
  signals_.push_back(connect(view, "load-failed", on_load_failed, this));
  signals_.push_back(connect(view, "load-failed-with-tls-errors", on_tls_errors, this));
  signals_.push_back(connect(view, "load-changed", on_load_changed, this));
  signals_.push_back(connect(view, "web-process-terminated", on_terminated, this));
  signals_.push_back(connect(view, "notify::is-web-process-responsive", on_responsiveness, this));
  signals_.push_back(connect(
      view, "destroy",
      +[](WebKitWebView*, LoadFailureController* self) noexcept { at_c_boundary([self] { self->forget_view(); }); },
      this));
  signals_.push_back(connect(monitor_, "network-changed", on_network_changed, this));
}

LoadFailureController::~LoadFailureController() { forget_view(); }

// Runs when the view is destroyed and again from the destructor. The second run is harmless: the
// list is empty and g_clear_handle_id skips an id of 0.
void LoadFailureController::forget_view() {
  view_ = nullptr;
  signals_.clear();
  g_clear_handle_id(&retry_timer_, g_source_remove);
  g_clear_handle_id(&hang_timer_, g_source_remove);
}

// When the view shows anything but a web page, target_ keeps its earlier value, so the way back is
// not lost.
void LoadFailureController::remember_page() {
  const char* uri = webkit_web_view_get_uri(view_);
  if (is_web_page(uri)) target_ = uri;
}

// Clearing the old timer first keeps at most one retry pending, however many failures arrive in a
// row.
void LoadFailureController::stand_in(LoadProblem problem, std::string details) {
  g_clear_handle_id(&retry_timer_, g_source_remove);
  std::optional<std::chrono::seconds> retry;
  if (veltro::shell::retries_by_itself(problem)) {
    // A pause is taken from the schedule only for problems that retry by themselves, so the others
    // do not lengthen later pauses.
    retry = schedule_.next();
    retry_timer_ = g_timeout_add_seconds(
        static_cast<guint>(retry->count()),
        +[](gpointer data) noexcept {
          return at_c_boundary(G_SOURCE_REMOVE, [self = static_cast<LoadFailureController*>(data)] {
            // The source is removed by the return value, so its id is zeroed first; otherwise
            // try_again would remove the source that is still running.
            self->retry_timer_ = 0;
            self->try_again();
            return G_SOURCE_REMOVE;
          });
        },
        this);
  }
  // Only a problem with a retry sets this, so on_network_changed leaves a built-in page without
  // one alone.
  waiting_ = retry.has_value();
  log("showing the built-in page (" + std::string(veltro::shell::problem_key(problem)) + ") for " + target_ +
      (retry ? "; next attempt in " + std::to_string(retry->count()) + " s" : ""));
  auto url = veltro::shell::unreachable_page_url({problem, std::move(details), target_, retry});
  webkit_web_view_load_uri(view_, url.c_str());
}

// Called by the retry timer and by on_network_changed. Clearing the timer keeps the second caller
// from being followed by another load of the same page. waiting_ stays set until a page commits,
// as this attempt can fail too.
void LoadFailureController::try_again() {
  g_clear_handle_id(&retry_timer_, g_source_remove);
  if (view_ == nullptr || target_.empty()) return;
  log("trying " + target_ + " again");
  webkit_web_view_load_uri(view_, target_.c_str());
}

gboolean LoadFailureController::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                               LoadFailureController* self) noexcept {
  // TRUE tells WebKit that the failure is handled, which keeps its own error page away. FALSE,
  // also the result when an exception is caught, leaves the default handling in place.
  return at_c_boundary(FALSE, [&]() -> gboolean {
    if (!is_web_page(uri)) return FALSE;
    bool network = g_network_monitor_get_network_available(self->monitor_);
    auto problem = veltro::shell::classify(load_error(error), network);
    if (!problem) return FALSE;
    log(std::string("loading ") + uri + " failed: " + error->message);
    // The address comes from the signal and not from the view, and it must be set before stand_in,
    // which puts target_ into the page's URL.
    self->target_ = uri;
    self->stand_in(*problem, error->message);
    return TRUE;
  });
}

// Certificate errors always fail the load: the built-in page offers no way past them.
gboolean LoadFailureController::on_tls_errors(WebKitWebView*, const char* uri, GTlsCertificate*,
                                              GTlsCertificateFlags errors, LoadFailureController* self) noexcept {
  return at_c_boundary(FALSE, [&]() -> gboolean {
    if (!is_web_page(uri)) return FALSE;
    auto details = tls_details(errors);
    log(std::string("loading ") + uri + " failed: " + details);
    self->target_ = uri;
    self->stand_in(LoadProblem::insecure, details);
    return TRUE;
  });
}

// A page of the hosted application arrived: the retries stop and start over from the shortest pause.
void LoadFailureController::on_load_changed(WebKitWebView*, WebKitLoadEvent event,
                                            LoadFailureController* self) noexcept {
  at_c_boundary([&] {
    // Earlier load events also occur for attempts that still fail, so only a commit counts.
    // Commits of pages that are not http(s) are ignored, which leaves waiting_ and the retry timer
    // untouched.
    if (event != WEBKIT_LOAD_COMMITTED || !is_web_page(webkit_web_view_get_uri(self->view_))) return;
    self->remember_page();
    self->waiting_ = false;
    self->schedule_.reset();
    g_clear_handle_id(&self->retry_timer_, g_source_remove);
  });
}

void LoadFailureController::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          LoadFailureController* self) noexcept {
  at_c_boundary([&] {
    // Ended by the shell itself (a hung page), which loads the built-in page next.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // The hung process no longer exists; a timer left running would measure the process that
    // replaces it.
    self->end_hang();
    self->remember_page();
    const char* cause = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "The page's process used too much memory"
                                                                           : "The page's process ended unexpectedly";
    // The guard is given the monotonic clock, so changes to the system time do not disturb its
    // count of recent deaths.
    if (self->restarts_.on_death(std::chrono::steady_clock::now()) == veltro::shell::RestartGuard::Action::reload) {
      log(std::string(cause) + "; reloading");
      webkit_web_view_reload(self->view_);
      return;
    }
    log(std::string(cause) + " again within a minute");
    self->stand_in(LoadProblem::crashed, cause);
  });
}

void LoadFailureController::on_responsiveness(WebKitWebView* view, GParamSpec*, LoadFailureController* self) noexcept {
  at_c_boundary([&] {
    if (webkit_web_view_get_is_web_process_responsive(view)) return self->end_hang();
    // One timer per hang: a repeated notification must not start the ten seconds again or lose the
    // id of the running timer.
    if (self->hang_timer_ != 0) return;
    self->hang_timer_ = g_timeout_add_seconds(
        hang_seconds,
        +[](gpointer data) noexcept {
          return at_c_boundary(G_SOURCE_REMOVE, [self = static_cast<LoadFailureController*>(data)] {
            self->hang_timer_ = 0;
            if (webkit_web_view_get_is_web_process_responsive(self->view_)) return G_SOURCE_REMOVE;
            // The address has to be read before stand_in loads the built-in page over it.
            self->remember_page();
            log("the page did not respond for " + std::to_string(hang_seconds) + " s; ending its process");
            // This ends in on_terminated with the reason TERMINATED_BY_API, which returns early,
            // so the hang is neither counted as a crash nor answered with a reload.
            webkit_web_view_terminate_web_process(self->view_);
            self->stand_in(LoadProblem::unresponsive,
                           "The page did not respond for " + std::to_string(hang_seconds) + " seconds.");
            return G_SOURCE_REMOVE;
          });
        },
        self);
  });
}

void LoadFailureController::end_hang() { g_clear_handle_id(&hang_timer_, g_source_remove); }

// The network came back while the built-in page waits: try at once, and from short pauses again.
void LoadFailureController::on_network_changed(GNetworkMonitor*, gboolean available,
                                               LoadFailureController* self) noexcept {
  at_c_boundary([&] {
    // The monitor also signals changes between working networks; without the waiting_ test each of
    // them would reload a page in use.
    if (!available || !self->waiting_) return;
    self->schedule_.reset();
    self->try_again();
  });
}

}  // namespace veltro::linux_backend
