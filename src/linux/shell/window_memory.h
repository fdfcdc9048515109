#pragma once
// The main window as the user left it: restores the stored size, maximised and fullscreen state and the
// page's zoom before the window is shown, and saves each change a moment after the last one, and once
// more when the window goes.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "linux/glib_ptr.h"
#include "shell/config.h"
#include "shell/policy/window_state.h"

namespace veltro::linux_backend {

class WindowMemory {
 public:
  // Main thread, before the main window is shown: its memory in the state folder; nothing, with a log
  // line, when there is no state folder and the window keeps its configured size.
  static std::unique_ptr<WindowMemory> remember(GtkWindow* window, WebKitWebView* view,
                                                const veltro::shell::WindowConfig& config);
  // Main thread, before `window` is shown. `defaults` stand for a missing or damaged file.
  WindowMemory(GtkWindow* window, WebKitWebView* view, std::filesystem::path file, veltro::shell::WindowState defaults);
  // Saves a change still waiting.
  ~WindowMemory();
  WindowMemory(const WindowMemory&) = delete;
  WindowMemory& operator=(const WindowMemory&) = delete;

 private:
  static void on_size_allocate(GtkWidget*, GdkRectangle*, WindowMemory* self) noexcept;
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, WindowMemory* self) noexcept;
  static void on_zoom(WebKitWebView*, GParamSpec*, WindowMemory* self) noexcept;
  static void on_destroy(GtkWidget*, WindowMemory* self) noexcept;

  void changed();
  void save();

  GtkWindow* window_;
  WebKitWebView* view_;
  std::filesystem::path file_;
  veltro::shell::WindowState state_;
  veltro::shell::WindowState saved_;
  std::vector<Connection> signals_;  // on the window and the view, until the window goes
  guint save_timer_ = 0;
};

}  // namespace veltro::linux_backend
