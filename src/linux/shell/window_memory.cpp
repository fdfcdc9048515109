/*
 * Applies a stored window state to a new window, then follows the window's signals and writes
 * changes back. `state_` is the state as last seen and `saved_` the one last loaded or written; a
 * write is due only while they differ. Each signal handler updates `state_` and calls changed(),
 * which keeps at most one timer running. save() is reached from that timer, from the window's
 * destruction or from the destructor.
 */
#include "linux/shell/window_memory.h"

#include "base/c_boundary.h"
#include "base/log.h"

namespace veltro::linux_backend {

namespace {

// Long enough that a drag of the window's edge is one write, short enough that a crash soon after a
// change keeps it.
constexpr guint save_delay_ms = 500;

// The work area of the monitor the window opens on, as far as it is known before the window is shown.
GdkRectangle work_area(GtkWindow* window) {
  // Stays 0 by 0 when no monitor is found. The primary monitor comes first, then monitor 0, as a
  // display such as Wayland's may name no primary.
  GdkRectangle area{};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

}  // namespace

// Callers must expect null, in which case the window is left untouched.
std::unique_ptr<WindowMemory> WindowMemory::remember(GtkWindow* window, WebKitWebView* view,
                                                     const veltro::shell::WindowConfig& config) {
  auto file = veltro::shell::window_state_file();
  if (!file) {
    veltro::log_line("window state not kept: " + file.error());
    return nullptr;
  }
  return std::make_unique<WindowMemory>(window, view, std::move(*file),
                                        veltro::shell::WindowState{config.width, config.height});
}

WindowMemory::WindowMemory(GtkWindow* window, WebKitWebView* view, std::filesystem::path file,
                           veltro::shell::WindowState defaults)
    : window_(window), view_(view), file_(std::move(file)) {
  const auto area = work_area(window);
  state_ =
      veltro::shell::clamp_to_work_area(veltro::shell::load_window_state(file_, defaults), area.width, area.height);
  // The clamped state counts as saved, so fitting a window to a smaller screen does not by itself
  // rewrite the file.
  saved_ = state_;
  // The plain size is set even for a maximised or fullscreen window, to give it a size to return
  // to.
  gtk_window_set_default_size(window_, state_.width, state_.height);
  if (state_.maximized) gtk_window_maximize(window_);
  if (state_.fullscreen) gtk_window_fullscreen(window_);
  webkit_web_view_set_zoom_level(view_, state_.zoom);
  // Connected last, so that restoring the zoom above does not come back as a change.
  signals_.push_back(connect(window_, "size-allocate", on_size_allocate, this));
  signals_.push_back(connect(window_, "window-state-event", on_window_state, this));
  signals_.push_back(connect(view_, "notify::zoom-level", on_zoom, this));
  signals_.push_back(connect(window_, "destroy", on_destroy, this));
}

WindowMemory::~WindowMemory() {
  // A nonzero timer id means a change is still unwritten. After on_destroy it is 0, and nothing is
  // written twice.
  if (save_timer_ != 0) save();
}

// The size to come back to is the one the window had before it was maximised or made fullscreen.
void WindowMemory::on_size_allocate(GtkWidget*, GdkRectangle*, WindowMemory* self) noexcept {
  at_c_boundary([self] {
    // A 1200 by 800 window maximised to 1920 by 1080 keeps 1200 by 800 in `state_`.
    if (self->state_.maximized || self->state_.fullscreen) return;
    gtk_window_get_size(self->window_, &self->state_.width, &self->state_.height);
    self->changed();
  });
}

gboolean WindowMemory::on_window_state(GtkWidget*, GdkEventWindowState* event, WindowMemory* self) noexcept {
  at_c_boundary([&] {
    self->state_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    self->state_.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    self->changed();
  });
  return FALSE;
}

void WindowMemory::on_zoom(WebKitWebView* view, GParamSpec*, WindowMemory* self) noexcept {
  at_c_boundary([&] {
    // Stores the closest zoom step, even if the view's level lies between two.
    self->state_.zoom = veltro::shell::nearest_zoom(webkit_web_view_get_zoom_level(view));
    self->changed();
  });
}

void WindowMemory::on_destroy(GtkWidget*, WindowMemory* self) noexcept {
  at_c_boundary([self] {
    if (self->save_timer_ != 0) self->save();
    // The window is going away, so no handler may run on it from here on.
    self->signals_.clear();
  });
}

// Restarts the wait on each change: changes at 0, 200 and 400 ms lead to one write at about 900
// ms.
void WindowMemory::changed() {
  if (save_timer_ != 0) g_source_remove(save_timer_);
  save_timer_ = 0;
  // Going back to the saved state within the delay cancels the write.
  if (state_ == saved_) return;
  save_timer_ = g_timeout_add(
      save_delay_ms,
      +[](gpointer data) noexcept -> gboolean {
        at_c_boundary([data] {
          auto* self = static_cast<WindowMemory*>(data);
          // Cleared first, because the return value below ends this source and save() must not
          // remove it as well.
          self->save_timer_ = 0;
          self->save();
        });
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowMemory::save() {
  if (save_timer_ != 0) g_source_remove(save_timer_);
  save_timer_ = 0;
  if (auto saved = veltro::shell::save_window_state(file_, state_); !saved) {
    // `saved_` keeps its old value after a failure, so the next signal finds a difference and
    // starts the timer again.
    veltro::log_line("window state not saved: " + saved.error());
    return;
  }
  saved_ = state_;
}

}  // namespace veltro::linux_backend
