#pragma once
// Quitting while a recording runs first asks, in a small dialog: keep recording (the default) or quit.
// Quitting closes the main window, which ends the application; the recording's journal stays and
// becomes a recording file at the next start.
#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "linux/glib_ptr.h"

namespace veltro::linux_backend {

class QuitGuard {
 public:
  // Main thread. Whether a recording runs; none is assumed until it is given.
  void set_recording_query(std::function<bool()> recording) { recording_ = std::move(recording); }
  // Main thread. Guards closing `main` until it is destroyed.
  void watch(GtkWindow* main);
  // Main thread. Closes the main window, after asking when a recording runs.
  void request();

 private:
  bool recording() const { return recording_ && recording_(); }
  void ask();
  static gboolean on_delete(GtkWidget*, GdkEvent*, QuitGuard* self) noexcept;
  static void on_response(GtkDialog* dialog, gint response, QuitGuard* self) noexcept;
  static void on_destroy(GtkWidget*, QuitGuard* self) noexcept;

  std::function<bool()> recording_;
  GtkWindow* main_ = nullptr;
  GtkWidget* dialog_ = nullptr;  // while it asks
  std::vector<Connection> signals_;
};

}  // namespace veltro::linux_backend
