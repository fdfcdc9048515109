#include "linux/shell/gtk_shell.h"

#include <algorithm>
#include <utility>

#include "base/c_boundary.h"
#include "base/json_out.h"
#include "linux/glib_ptr.h"
#include "linux/process/process.h"
#include "linux/shell/bridge_protocol.h"
#include "linux/shell/gtk_menus.h"
#include "linux/shell/toolkit_versions.h"
#include "shell/window_json.h"

namespace veltro::linux_backend {

namespace {

constexpr std::string_view loop_ended = "event loop has ended";

// hardware_concurrency may return 0 when the count is unknown; the floor then gives 2 workers,
// while 8 hardware threads give 8.
std::size_t runtime_workers() { return std::max(2u, std::thread::hardware_concurrency()); }

// One event sent to one document. The document that answers "not delivered" has gone from its view:
// it gets nothing more.
struct Delivery {
  std::weak_ptr<GtkShell::Documents> documents;
  std::string label;
  std::string token;
};

void on_delivered(GObject* view, GAsyncResult* result, gpointer data) noexcept {
  at_c_boundary([&] {
    std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    g_ptr<WebKitUserMessage> answer{
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr)};
    gboolean delivered = FALSE;
    if (answer) {
      GVariant* params = webkit_user_message_get_parameters(answer.get());
      if (bridge::carries(params, bridge::delivered)) g_variant_get(params, "(b)", &delivered);
    }
    auto documents = delivery->documents.lock();
    if (!delivered && documents) documents->forget_document(delivery->label, delivery->token);
  });
}

// Only X11 tells a window where it is and where the pointer is. The display type is named, not
// included: the X11 header brings Xlib's macros.
bool tells_positions(GdkDisplay* display) {
  GType x11 = g_type_from_name("GdkX11Display");
  return display != nullptr && x11 != 0 && G_TYPE_CHECK_INSTANCE_TYPE(display, x11);
}

platform::Area scaled(const GdkRectangle& area, int scale) {
  return {{area.x * scale, area.y * scale}, {area.width * scale, area.height * scale}};
}

platform::Monitor monitor_of(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  const char* model = gdk_monitor_get_model(monitor);
  return {.name = model != nullptr ? std::optional<std::string>(model) : std::nullopt,
          .area = scaled(geometry, scale),
          .work_area = scaled(work_area, scale),
          .scale_factor = scale,
          .primary = gdk_monitor_is_primary(monitor) != FALSE};
}

// The size and position a window's pages were last told: GTK allocates and configures far more often
// than either changes.
struct WindowWatch {
  GtkShell* shell;
  std::string label;
  std::shared_ptr<ShellWindow> window;
  std::optional<platform::WindowSize> size;
  std::optional<platform::WindowPosition> position;
};

}  // namespace

void GtkShell::Documents::forget_document(std::string_view label, std::string_view token) {
  if (listeners) listeners->forget_document(label, token);
  if (watcher) watcher->document_gone(label, token);
}

void GtkShell::Documents::forget_view(std::string_view label) {
  if (listeners) listeners->forget_view(label);
  if (watcher) watcher->window_closed(label);
}

// The job holds a shared reference, so this object outlives the wait in the queue. The widget may
// be destroyed meanwhile, hence the test when the job runs and not when it is queued.
Status ShellWindow::on_main(void (*action)(GtkWindow*)) {
  return shell_.run_on_main_thread([self = shared_from_this(), action] {
    if (self->widget_ != nullptr) action(self->widget_);
  });
}

Status ShellWindow::show() {
  return on_main([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}

Status ShellWindow::unminimize() { return on_main(gtk_window_deiconify); }

Status ShellWindow::set_focus() { return on_main(gtk_window_present); }

std::string ShellWindow::title() {
  const char* title = gtk_window_get_title(widget_);
  return title != nullptr ? title : "";
}

int ShellWindow::scale_factor() { return gtk_widget_get_scale_factor(GTK_WIDGET(widget_)); }

// GTK measures in logical pixels; callers get device pixels. An 800 by 600 view at scale 2 reports
// 1600 by 1200.
platform::WindowSize ShellWindow::inner_size() {
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &area);
  return {area.width * scale_factor(), area.height * scale_factor()};
}

platform::WindowSize ShellWindow::outer_size() {
  int width = 0;
  int height = 0;
  gtk_window_get_size(widget_, &width, &height);
  return {width * scale_factor(), height * scale_factor()};
}

std::optional<platform::WindowPosition> ShellWindow::position() {
  if (!tells_positions(gtk_widget_get_display(GTK_WIDGET(widget_)))) return std::nullopt;
  int x = 0;
  int y = 0;
  gtk_window_get_position(widget_, &x, &y);
  return platform::WindowPosition{x * scale_factor(), y * scale_factor()};
}

platform::WindowPosition ShellWindow::view_position() {
  int x = 0;
  int y = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(view_), GTK_WIDGET(widget_), 0, 0, &x, &y)) return {};
  return {x * scale_factor(), y * scale_factor()};
}

bool ShellWindow::has_state(GdkWindowState state) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(widget_));
  return surface != nullptr && (gdk_window_get_state(surface) & state) != 0;
}

bool ShellWindow::is_maximized() { return gtk_window_is_maximized(widget_); }

bool ShellWindow::is_minimized() { return has_state(GDK_WINDOW_STATE_ICONIFIED); }

bool ShellWindow::is_fullscreen() { return has_state(GDK_WINDOW_STATE_FULLSCREEN); }

bool ShellWindow::is_focused() { return gtk_window_is_active(widget_); }

bool ShellWindow::is_visible() { return gtk_widget_get_visible(GTK_WIDGET(widget_)); }

bool ShellWindow::is_decorated() { return gtk_window_get_decorated(widget_); }

bool ShellWindow::is_resizable() { return gtk_window_get_resizable(widget_); }

std::optional<platform::Monitor> ShellWindow::monitor() {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(widget_));
  if (surface == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(widget_)), surface);
  if (monitor == nullptr) return std::nullopt;
  return monitor_of(monitor);
}

void ShellWindow::toggle_maximize() { is_maximized() ? gtk_window_unmaximize(widget_) : gtk_window_maximize(widget_); }

void ShellWindow::toggle_devtools() {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  // The inspector has a web view of its own only while it is open, so this doubles as the open
  // test.
  webkit_web_inspector_get_web_view(inspector) != nullptr ? webkit_web_inspector_close(inspector)
                                                          : webkit_web_inspector_show(inspector);
}

void ShellWindow::popup_menu(const platform::Menu& menu, std::optional<platform::PagePoint> at,
                             platform::MenuChoice chosen) {
  if (widget_ == nullptr) return;
  if (popup_ != nullptr) gtk_widget_destroy(popup_);
  popup_ = gtk_menu_new();
  fill_menu_shell(GTK_MENU_SHELL(popup_), menu, chosen);
  gtk_menu_attach_to_widget(GTK_MENU(popup_), GTK_WIDGET(view_), nullptr);
  // Destroyed once closed, from the loop: a chosen item is activated after its menu closes.
  connect_unowned(
      popup_, "deactivate",
      +[](GtkWidget* menu, ShellWindow* self) noexcept {
        at_c_boundary([&] {
          if (self->popup_ == menu) self->popup_ = nullptr;
          idle_once([menu] { gtk_widget_destroy(menu); });
        });
      },
      this);
  if (!at) return gtk_menu_popup_at_pointer(GTK_MENU(popup_), nullptr);
  GdkRectangle point{at->x, at->y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup_), gtk_widget_get_window(GTK_WIDGET(view_)), &point, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
}

void ShellWindow::set_menu_bar(std::uint64_t owner, const platform::Menu& menu, platform::MenuChoice chosen) {
  remove_menu_bar(std::nullopt);
  if (widget_ == nullptr) return;
  GtkWidget* box = gtk_widget_get_parent(GTK_WIDGET(view_));
  if (!GTK_IS_BOX(box)) return;
  menu_bar_ = gtk_menu_bar_new();
  menu_bar_owner_ = owner;
  fill_menu_shell(GTK_MENU_SHELL(menu_bar_), menu, chosen);
  gtk_box_pack_start(GTK_BOX(box), menu_bar_, FALSE, FALSE, 0);
}

void ShellWindow::remove_menu_bar(std::optional<std::uint64_t> owner) {
  if (menu_bar_ == nullptr || (owner && *owner != menu_bar_owner_)) return;
  gtk_widget_destroy(std::exchange(menu_bar_, nullptr));
}

// The constructing thread is recorded as the main thread, so build the shell on the thread that
// will run the GTK loop.
GtkShell::GtkShell() : main_thread_(std::this_thread::get_id()), runtime_(runtime_workers()), blocking_(4) {}

Status GtkShell::run_on_main_thread(platform::Job job) {
  // On the main thread the job runs before this call returns, ahead of jobs still queued by other
  // threads.
  if (is_main_thread()) {
    job();
    return {};
  }
  {
    std::lock_guard guard(lock_);
    if (ended_) return fail(std::string(loop_ended));
    jobs_.push_back(std::move(job));
  }
  // One dispatch per job, always from the loop: g_main_context_invoke would run the job right here
  // whenever the loop does not hold the context at this instant.
  g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShell::run_one_job, this, nullptr);
  return {};
}

gboolean GtkShell::run_one_job(gpointer self) noexcept {
  return at_c_boundary(G_SOURCE_REMOVE, [&shell = *static_cast<GtkShell*>(self)] {
    platform::Job job;
    {
      std::lock_guard guard(shell.lock_);
      // The queue can be empty here because end_loop takes the waiting jobs while their idle
      // sources remain.
      if (shell.jobs_.empty()) return G_SOURCE_REMOVE;
      job = std::move(shell.jobs_.front());
      shell.jobs_.pop_front();
    }
    // Runs with lock_ released, since a job may call window() or other methods that take it.
    job();
    return G_SOURCE_REMOVE;
  });
}

platform::TimerId GtkShell::start_timer(std::chrono::milliseconds delay, platform::Job job) {
  const auto millis = static_cast<guint>(std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT));
  // The job learns its source's number once the source is added, before the loop can run it.
  auto source = std::make_shared<guint>(0);
  *source = timeout_once(millis, [this, source, job = std::move(job)]() mutable {
    timers_.erase(*source);
    platform::Job run = std::move(job);
    run();
  });
  timers_.insert(*source);
  return *source;
}

void GtkShell::cancel_timer(platform::TimerId timer) {
  if (timers_.erase(static_cast<guint>(timer)) != 0) g_source_remove(static_cast<guint>(timer));
}

void GtkShell::end_loop() {
  for (guint source : std::exchange(timers_, {})) g_source_remove(source);
  if (documents_->watcher) documents_->watcher->loop_ended();
  std::deque<platform::Job> unrun;
  {
    std::lock_guard guard(lock_);
    ended_ = true;
    unrun.swap(jobs_);
  }
}

void GtkShell::spawn_task(platform::Job task) { runtime_.submit(std::move(task)); }

// A separate pool, so work that waits does not occupy the workers spawn_task relies on.
void GtkShell::spawn_blocking(platform::Job work) { blocking_.submit(std::move(work)); }

std::shared_ptr<platform::Window> GtkShell::window(std::string_view label) {
  std::lock_guard guard(lock_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::shared_ptr<ShellWindow> GtkShell::add_window(std::string label, GtkWindow* widget, WebKitWebView* view) {
  auto window = std::make_shared<ShellWindow>(*this, widget, view);
  {
    std::lock_guard guard(lock_);
    windows_[label] = window;
  }
  struct Entry {
    GtkShell* shell;
    std::string label;
  };
  connect_owned(
      widget, "destroy",
      +[](GtkWidget*, Entry* entry) noexcept {
        at_c_boundary([entry] {
          {
            std::lock_guard guard(entry->shell->lock_);
            auto found = entry->shell->windows_.find(entry->label);
            if (found == entry->shell->windows_.end()) return;
            found->second->forget_widget();
            entry->shell->windows_.erase(found);
          }
          // Outside the lock: a resource's release may ask the shell for a window.
          entry->shell->documents_->forget_view(entry->label);
        });
      },
      std::make_unique<Entry>(this, label));
  watch_window(window, std::move(label));
  return window;
}

// Each handler holds a share of the window's watch: the view and the window may go in either order.
void GtkShell::watch_window(const std::shared_ptr<ShellWindow>& window, std::string label) {
  auto watch = std::make_shared<WindowWatch>(WindowWatch{this, std::move(label), window, {}, {}});
  // The page's area has its final size once the view is allocated.
  connect_owned(
      window->view(), "size-allocate",
      +[](GtkWidget*, GdkRectangle*, WindowWatch* watch) noexcept {
        at_c_boundary([watch] {
          if (watch->window->widget() == nullptr) return;
          auto size = watch->window->inner_size();
          if (watch->size == size) return;
          watch->size = size;
          watch->shell->emit(veltro::shell::window_resized_event, veltro::shell::size_json(size), watch->label);
        });
      },
      watch);
  connect_owned(
      window->widget(), "configure-event",
      +[](GtkWidget*, GdkEventConfigure*, WindowWatch* watch) noexcept -> gboolean {
        at_c_boundary([watch] {
          auto position = watch->window->position();
          if (!position || watch->position == position) return;
          watch->position = position;
          watch->shell->emit(veltro::shell::window_moved_event, veltro::shell::position_json(position), watch->label);
        });
        return FALSE;
      },
      watch);
  connect_owned(
      window->widget(), "notify::is-active",
      +[](GtkWindow* w, GParamSpec*, WindowWatch* watch) noexcept {
        at_c_boundary([&] {
          watch->shell->emit(veltro::shell::window_focus_event, veltro::shell::focus_json(gtk_window_is_active(w)),
                             watch->label);
        });
      },
      watch);
  connect_owned(
      window->widget(), "notify::scale-factor",
      +[](GtkWidget* w, GParamSpec*, WindowWatch* watch) noexcept {
        at_c_boundary([&] {
          watch->shell->emit(veltro::shell::window_scale_event,
                             veltro::shell::scale_json(gtk_widget_get_scale_factor(w)), watch->label);
        });
      },
      std::move(watch));
}

std::vector<std::string> GtkShell::window_labels() {
  std::lock_guard guard(lock_);
  std::vector<std::string> labels;
  labels.reserve(windows_.size());
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

std::vector<platform::Monitor> GtkShell::monitors() {
  std::vector<platform::Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    monitors.push_back(monitor_of(gdk_display_get_monitor(display, i)));
  return monitors;
}

std::optional<platform::WindowPosition> GtkShell::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (!tells_positions(display)) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  return platform::WindowPosition{x * scale, y * scale};
}

platform::Theme GtkShell::theme() { return theme_ ? theme_->theme() : current_theme(); }

void GtkShell::watch_theme(GDBusConnection* bus) {
  theme_ = std::make_unique<ThemeWatch>(
      bus, [this](platform::Theme theme) { emit(veltro::shell::theme_event, veltro::shell::theme_json(theme)); });
}

Result<std::filesystem::path> GtkShell::executable_path() { return current_executable_path(); }

// The library the process runs with, which may be newer than the one it was built against.
std::optional<std::string> GtkShell::web_engine_version() const {
  auto versions = toolkit_versions();
  if (!versions) return std::nullopt;
  return versions->webkit;
}

void GtkShell::set_access(const veltro::shell::AccessControl& access) { documents_->listeners.emplace(access); }

void GtkShell::listen(const platform::CallingDocument& document, std::string_view event) {
  if (documents_->listeners) documents_->listeners->listen(document, event);
}

void GtkShell::unlisten(const platform::CallingDocument& document, std::string_view event) {
  if (documents_->listeners) documents_->listeners->unlisten(document.label, document.token, event);
}

void GtkShell::forget_document(std::string_view label, std::string_view token) {
  documents_->forget_document(label, token);
}

void GtkShell::send_event(platform::CallingDocument document, const std::string& event,
                          const std::string& payload_json) {
  WebKitWebView* view = nullptr;
  {
    std::lock_guard guard(lock_);
    if (auto found = windows_.find(document.label); found != windows_.end()) view = found->second->view();
  }
  if (view == nullptr) return;
  auto* message = webkit_user_message_new(bridge::event.name, g_variant_new(bridge::event.type, document.token.c_str(),
                                                                            event.c_str(), payload_json.c_str()));
  webkit_web_view_send_message_to_page(view, message, nullptr, on_delivered,
                                       new Delivery{documents_, std::move(document.label), std::move(document.token)});
}

void GtkShell::emit(std::string_view event, std::string_view payload_json, std::optional<std::string_view> target) {
  if (!documents_->listeners) return;
  const std::string event_text(event);
  const std::string payload_text(payload_json);
  for (auto& document : documents_->listeners->recipients(event, target))
    send_event(std::move(document), event_text, payload_text);
}

void GtkShell::emit_to_document(const platform::CallingDocument& document, std::string_view event,
                                std::string_view payload_json) {
  if (!documents_->listeners) return;
  if (auto recipient = documents_->listeners->recipient(document, event))
    send_event(std::move(*recipient), std::string(event), std::string(payload_json));
}

void GtkShell::open_links(std::vector<std::string> links) {
  // Made before the next line moves the links away. Each call replaces the previous batch in
  // current_links_, and does so before the event goes out.
  auto payload = json::string_array(links);
  current_links_ = std::move(links);
  emit("deep-link://new-url", payload);
}

}  // namespace veltro::linux_backend
