#pragma once
// platform::Shell on the GLib main loop: main-thread jobs, the asynchronous runtime, windows by label
// with their web views, events to the documents listening to them, the links the application was
// opened with, and the display: monitors, pointer and theme.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "linux/shell/theme_watch.h"
#include "platform/shell.h"
#include "shell/access_control.h"
#include "shell/event_listeners.h"
#include "shell/thread_pool.h"

namespace veltro::linux_backend {

class GtkShell;

// A window the shell created, with the web view it shows. The widgets are touched on the main thread
// only; the queries are asked there while the window exists.
class ShellWindow final : public platform::Window, public std::enable_shared_from_this<ShellWindow> {
 public:
  ShellWindow(GtkShell& shell, GtkWindow* widget, WebKitWebView* view) : shell_(shell), widget_(widget), view_(view) {}
  Status show() override;
  Status unminimize() override;
  Status set_focus() override;

  std::string title() override;
  platform::WindowSize inner_size() override;
  platform::WindowSize outer_size() override;
  std::optional<platform::WindowPosition> position() override;
  platform::WindowPosition view_position() override;
  bool is_maximized() override;
  bool is_minimized() override;
  bool is_fullscreen() override;
  bool is_focused() override;
  bool is_visible() override;
  bool is_decorated() override;
  bool is_resizable() override;
  int scale_factor() override;
  std::optional<platform::Monitor> monitor() override;
  void toggle_maximize() override;
  void toggle_devtools() override;
  void popup_menu(const platform::Menu& menu, std::optional<platform::PagePoint> at,
                  platform::MenuChoice chosen) override;
  void set_menu_bar(std::uint64_t owner, const platform::Menu& menu, platform::MenuChoice chosen) override;
  void remove_menu_bar(std::optional<std::uint64_t> owner) override;
  bool shows_menu_bar(std::uint64_t owner) override { return menu_bar_ != nullptr && menu_bar_owner_ == owner; }

  // Main thread. Null once the window has been destroyed.
  GtkWindow* widget() const { return widget_; }
  WebKitWebView* view() const { return view_; }
  // Main thread.
  void forget_widget() {
    widget_ = nullptr;
    view_ = nullptr;
    popup_ = nullptr;
    menu_bar_ = nullptr;
  }

 private:
  Status on_main(void (*action)(GtkWindow*));
  bool has_state(GdkWindowState state);
  GtkShell& shell_;
  GtkWindow* widget_;
  WebKitWebView* view_;
  GtkWidget* popup_ = nullptr;     // the open popup, until it closes
  GtkWidget* menu_bar_ = nullptr;  // in the box above the view
  std::uint64_t menu_bar_owner_ = 0;
};

class GtkShell final : public platform::Shell {
 public:
  // The constructing thread is the main thread.
  GtkShell();

  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  Status run_on_main_thread(platform::Job job) override;
  platform::TimerId start_timer(std::chrono::milliseconds delay, platform::Job job) override;
  void cancel_timer(platform::TimerId timer) override;
  void spawn_task(platform::Job task) override;
  void spawn_blocking(platform::Job work) override;
  std::shared_ptr<platform::Window> window(std::string_view label) override;
  Result<std::filesystem::path> executable_path() override;
  std::optional<std::string> web_engine_version() const override;
  void listen(const platform::CallingDocument& document, std::string_view event) override;
  void unlisten(const platform::CallingDocument& document, std::string_view event) override;
  void emit(std::string_view event, std::string_view payload_json,
            std::optional<std::string_view> target = std::nullopt) override;
  void emit_to_document(const platform::CallingDocument& document, std::string_view event,
                        std::string_view payload_json) override;
  void watch_documents(platform::DocumentsWatcher* watcher) override { documents_->watcher = watcher; }
  std::optional<std::vector<std::string>> current_links() override { return current_links_; }
  std::vector<std::string> window_labels() override;
  std::vector<platform::Monitor> monitors() override;
  std::optional<platform::WindowPosition> cursor_position() override;
  platform::Theme theme() override;

  // Main thread, before the first window. Listening and each delivery are judged by this table.
  void set_access(const veltro::shell::AccessControl& access);
  // Main thread, once GTK is initialised. Follows the desktop's theme (the settings portal on `bus`, when
  // given, and GTK's settings) and tells every page of each change.
  void watch_theme(GDBusConnection* bus);
  // Main thread. Registers a window and its web view under its label until the widget is destroyed; the
  // window's pages hear of its resizes, moves, focus and scale changes.
  std::shared_ptr<ShellWindow> add_window(std::string label, GtkWindow* widget, WebKitWebView* view);
  // Main thread. Links the application was opened with: they become the current set and reach every
  // page as the event "deep-link://new-url".
  void open_links(std::vector<std::string> links);
  // Main thread. The document has gone from its view (navigated away, its frame removed): it gets no
  // more events and its watcher hears of it.
  void forget_document(std::string_view label, std::string_view token);
  // Main thread. After the loop: the documents' watcher hears of it, queued jobs are destroyed unrun,
  // later ones refused.
  void end_loop();

  // What the shell keeps per document. Main thread; shared with the deliveries in flight, which may end
  // after the shell.
  struct Documents {
    std::optional<veltro::shell::EventListeners> listeners;  // from set_access
    platform::DocumentsWatcher* watcher = nullptr;           // from watch_documents
    void forget_document(std::string_view label, std::string_view token);
    void forget_view(std::string_view label);
  };

 private:
  static gboolean run_one_job(gpointer self) noexcept;
  void watch_window(const std::shared_ptr<ShellWindow>& window, std::string label);
  // Main thread.
  void send_event(platform::CallingDocument document, const std::string& event, const std::string& payload_json);

  std::thread::id main_thread_;
  std::mutex lock_;
  std::deque<platform::Job> jobs_;
  bool ended_ = false;
  std::set<guint> timers_;  // main thread: the sources of the timers still waiting
  std::map<std::string, std::shared_ptr<ShellWindow>, std::less<>> windows_;  // under lock_
  std::optional<std::vector<std::string>> current_links_;
  std::shared_ptr<Documents> documents_ = std::make_shared<Documents>();
  std::unique_ptr<ThemeWatch> theme_;
  veltro::shell::ThreadPool runtime_;
  veltro::shell::ThreadPool blocking_;
};

}  // namespace veltro::linux_backend
