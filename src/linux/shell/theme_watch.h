#pragma once
// The desktop's light or dark preference as it changes: the settings portal's appearance color-scheme
// (read once, then its SettingChanged signal) and GTK's theme settings.
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "linux/glib_ptr.h"
#include "platform/shell.h"

namespace veltro::linux_backend {

// Main thread, with a display. From GTK's settings alone, or with what the portal said.
platform::Theme current_theme(std::optional<std::uint32_t> color_scheme = std::nullopt);

class ThemeWatch {
 public:
  // Main thread, after GTK is initialised. `changed` runs on the main thread with each new theme; `bus`
  // is the session bus (none: GTK's settings only).
  ThemeWatch(GDBusConnection* bus, std::function<void(platform::Theme)> changed);
  ~ThemeWatch();
  ThemeWatch(const ThemeWatch&) = delete;
  ThemeWatch& operator=(const ThemeWatch&) = delete;

  // Main thread.
  platform::Theme theme() const { return current_theme(color_scheme_); }

 private:
  static void on_read(GObject* bus, GAsyncResult* result, gpointer self) noexcept;
  static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer self) noexcept;
  static void on_gtk_setting(GtkSettings*, GParamSpec*, ThemeWatch* self) noexcept;
  void take_color_scheme(GVariant* value);
  void recheck();

  g_ptr<GDBusConnection> bus_;
  g_ptr<GCancellable> cancel_{g_cancellable_new()};
  guint subscription_ = 0;
  std::vector<Connection> settings_signals_;
  std::function<void(platform::Theme)> changed_;
  std::optional<std::uint32_t> color_scheme_;
  platform::Theme last_;
};

}  // namespace veltro::linux_backend
