#pragma once
// A window's browser keys: Ctrl+R and F5 reload, Ctrl+Shift+R reloads past the cache, Ctrl+= (or Ctrl++),
// Ctrl+- and Ctrl+0 and Ctrl+scroll zoom through the fixed steps, Ctrl+Q quits through the guard.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "linux/shell/quit_guard.h"

namespace veltro::linux_backend {

// Main thread. For as long as `window` lives, with `view` its web view. The guard outlives the window.
void add_window_keys(GtkWindow* window, WebKitWebView* view, QuitGuard& quit);

}  // namespace veltro::linux_backend
