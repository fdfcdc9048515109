/*
 * Turns key presses in a window, and Ctrl with the scroll wheel over its web view, into reload,
 * zoom and quit. The key handler sits on the window and the scroll handler on the view. Both
 * return TRUE to end an event's journey and FALSE to let it continue to the page. Zoom steps come
 * from the shell's policy functions and start from the view's current level, so no zoom state is
 * kept here.
 */
#include "linux/shell/window_keys.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "base/c_boundary.h"
#include "linux/glib_ptr.h"
#include "shell/policy/window_state.h"

namespace veltro::linux_backend {

namespace {

// Setting the level also emits notify::zoom-level, which is how WindowMemory learns of it.
void zoom(WebKitWebView* view, double (*step)(double)) {
  webkit_web_view_set_zoom_level(view, step(webkit_web_view_get_zoom_level(view)));
}

// Ignores the current level; the parameter is there to fit the signature zoom() takes.
double reset_zoom(double) { return 1.0; }

// Both pointers are borrowed and must stay valid while the window can deliver keys.
struct KeyTarget {
  WebKitWebView* view;
  QuitGuard* quit;
};

// Before the web view sees the key, so the page cannot keep these for itself.
gboolean on_key(GtkWidget*, GdkEventKey* event, KeyTarget* target) noexcept {
  return at_c_boundary(FALSE, [&]() -> gboolean {
    WebKitWebView* view = target->view;
    // The mask drops Caps Lock, Num Lock and mouse button bits, which would otherwise defeat the
    // exact comparisons below.
    const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
    // Shift or Caps Lock delivers R instead of r; lowering it lets one case serve both.
    const auto key = gdk_keyval_to_lower(event->keyval);
    if (mods == 0 && key == GDK_KEY_F5) {
      webkit_web_view_reload(view);
      return TRUE;
    }
    // Ctrl++ is typed with Shift on most layouts.
    if ((mods & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return FALSE;
    const bool shift = (mods & GDK_SHIFT_MASK) != 0;
    switch (key) {
      case GDK_KEY_r: shift ? webkit_web_view_reload_bypass_cache(view) : webkit_web_view_reload(view); return TRUE;
      case GDK_KEY_q:
        // Ctrl+Shift+Q is not taken and goes on to the page.
        if (shift) return FALSE;
        target->quit->request();
        return TRUE;
      case GDK_KEY_equal:
      case GDK_KEY_plus:
      case GDK_KEY_KP_Add: zoom(view, veltro::shell::zoom_in); return TRUE;
      case GDK_KEY_minus:
      case GDK_KEY_KP_Subtract: zoom(view, veltro::shell::zoom_out); return TRUE;
      case GDK_KEY_0:
      case GDK_KEY_KP_0: zoom(view, reset_zoom); return TRUE;
      default: return FALSE;
    }
  });
}

gboolean on_scroll(GtkWidget* view, GdkEventScroll* event, gpointer) noexcept {
  return at_c_boundary(FALSE, [&]() -> gboolean {
    // Exactly Ctrl: with Shift or Alt held too, the event stays an ordinary scroll.
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
    // Only the sign counts: a smooth delta of -0.3 and one of -3 both zoom in by one step, and 0
    // leaves the zoom alone.
    double dy = 0;
    if (event->direction == GDK_SCROLL_UP) dy = -1;
    if (event->direction == GDK_SCROLL_DOWN) dy = 1;
    if (event->direction == GDK_SCROLL_SMOOTH)
      gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), nullptr, &dy);
    if (dy < 0) zoom(WEBKIT_WEB_VIEW(view), veltro::shell::zoom_in);
    if (dy > 0) zoom(WEBKIT_WEB_VIEW(view), veltro::shell::zoom_out);
    // Sideways scrolling with Ctrl held is neither zoom nor scroll.
    return TRUE;
  });
}

}  // namespace

void add_window_keys(GtkWindow* window, WebKitWebView* view, QuitGuard& quit) {
  // The handler's KeyTarget is handed over to the connection.
  connect_owned(window, "key-press-event", on_key, std::make_unique<KeyTarget>(view, &quit));
  connect_unowned(view, "scroll-event", on_scroll);
}

}  // namespace veltro::linux_backend
