/*
 * Hands an address to the desktop's default application without blocking the main loop, and logs
 * the failure, if any, once GIO reports back.
 */
#include "linux/shell/launcher.h"

#include <gio/gio.h>

#include <memory>

#include "base/c_boundary.h"
#include "base/log.h"
#include "linux/glib_ptr.h"

namespace veltro::linux_backend {

void open_with_default_application(const char* uri, std::string failure_text) {
  g_app_info_launch_default_for_uri_async(
      uri, nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) noexcept {
        // Takes back the string allocated for this launch, so it is freed on success as well as on
        // failure.
        std::unique_ptr<std::string> failure(static_cast<std::string*>(data));
        at_c_boundary([&] {
          GError* error_out = nullptr;
          g_app_info_launch_default_for_uri_finish(result, &error_out);
          if (g_ptr<GError> error{error_out}) veltro::log_line(*failure + ": " + error->message);
        });
      },
      new std::string(std::move(failure_text)));
}

void open_in_browser(const char* uri) { open_with_default_application(uri, "could not open in the browser"); }

}  // namespace veltro::linux_backend
