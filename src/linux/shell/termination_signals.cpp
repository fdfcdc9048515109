/*
 * Handles SIGTERM and SIGINT as GLib main loop sources, so the quit call runs in ordinary code and
 * not inside a signal handler, where little is allowed.
 */
#include "linux/shell/termination_signals.h"

#include <glib-unix.h>
#include <signal.h>

#include "base/c_boundary.h"

namespace veltro::linux_backend {

void quit_on_termination_signals(GApplication* app) {
  for (int signal : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal,
        +[](gpointer app) noexcept -> gboolean {
          return at_c_boundary(G_SOURCE_CONTINUE, [app] {
            g_application_quit(G_APPLICATION(app));
            return G_SOURCE_CONTINUE;
          });
        },
        app);
  }
}

}  // namespace veltro::linux_backend
