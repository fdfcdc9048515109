#pragma once
// platform::Shell on the GLib main loop: main-thread jobs, the asynchronous runtime, windows by label.
#include <gtk/gtk.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/shell.h"
#include "shell/thread_pool.h"

namespace veltro::platform::gtk {

class GtkShell;

// A window the shell created. The widget is touched on the main thread only.
class ShellWindow final : public Window, public std::enable_shared_from_this<ShellWindow> {
 public:
  ShellWindow(GtkShell& shell, GtkWindow* widget) : shell_(shell), widget_(widget) {}
  Status show() override;
  Status unminimize() override;
  Status set_focus() override;

  // Main thread. Null once the window has been destroyed.
  GtkWindow* widget() const { return widget_; }
  // Main thread.
  void forget_widget() { widget_ = nullptr; }

 private:
  Status on_main(void (*action)(GtkWindow*));
  GtkShell& shell_;
  GtkWindow* widget_;
};

class GtkShell final : public Shell {
 public:
  // The constructing thread is the main thread.
  GtkShell();

  Status run_on_main_thread(Job job) override;
  void spawn_task(Job task) override;
  void spawn_blocking(Job work) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  Result<std::filesystem::path> executable_path() override;

  // Main thread. Registers a window under its label until the widget is destroyed.
  std::shared_ptr<ShellWindow> add_window(std::string label, GtkWindow* widget);
  // Main thread. After the loop: queued jobs are destroyed unrun, later ones refused.
  void end_loop();

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

 private:
  static gboolean run_one_job(gpointer self) noexcept;

  std::thread::id main_thread_;
  std::mutex lock_;
  std::deque<Job> jobs_;
  bool ended_ = false;
  std::map<std::string, std::shared_ptr<ShellWindow>, std::less<>> windows_;
  veltro::shell::ThreadPool runtime_;
  veltro::shell::ThreadPool blocking_;
};

}  // namespace veltro::platform::gtk
