#pragma once
// What the application code asks of the desktop shell. A windowed implementation (GTK + WebKitGTK)
// and a headless one (tests, benchmarks, the command-line tool) stand behind it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/menu_model.h"

namespace veltro::platform {

using Job = std::move_only_function<void()>;
using TimerId = std::uint64_t;

// Physical pixels.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};
struct WindowPosition {
  int x = 0;
  int y = 0;
  bool operator==(const WindowPosition&) const = default;
};
struct Area {
  WindowPosition position;
  WindowSize size;
};

// A monitor of the display, in physical pixels: its whole area and the part left to windows (without
// panels and docks).
struct Monitor {
  std::optional<std::string> name;  // none when the display server gives none
  Area area;
  Area work_area;
  int scale_factor = 1;
  bool primary = false;
};

enum class Theme { light, dark };

// Logical pixels from the top left of the page's area, as the page lays itself out at 100% zoom.
struct PagePoint {
  int x = 0;
  int y = 0;
};

// Main thread: an item of a menu the window shows was chosen; its id.
using MenuChoice = std::function<void(std::string_view item_id)>;

// The page document that made a call: its view's window label (empty without a window), the token its
// web process gave it, and the URL it reported.
struct CallingDocument {
  std::string label;
  std::string token;
  std::string url;
};

// Main thread, all: what the shell tells as its documents go, so that what they created goes with them.
class DocumentsWatcher {
 public:
  // The document navigated away from its view (or its frame was removed).
  virtual void document_gone(std::string_view label, std::string_view token) = 0;
  // The window closed, and every document it showed with it.
  virtual void window_closed(std::string_view label) = 0;
  // The event loop ended: no document is left.
  virtual void loop_ended() = 0;

 protected:
  ~DocumentsWatcher() = default;
};

class Window {
 public:
  virtual ~Window() = default;
  // Any thread; carried out on the main thread.
  virtual Status show() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  // Any thread. Shown, unminimised and focused: what a click meant for this window.
  void bring_forward() {
    (void)show();
    (void)unminimize();
    (void)set_focus();
  }

  // Main thread. What the page's window operations read and change.
  virtual std::string title() = 0;
  virtual WindowSize inner_size() = 0;  // the page's area
  virtual WindowSize outer_size() = 0;
  // None where the display server does not tell a window where it is (Wayland).
  virtual std::optional<WindowPosition> position() = 0;
  // The web view's place inside the window.
  virtual WindowPosition view_position() = 0;
  virtual bool is_maximized() = 0;
  virtual bool is_minimized() = 0;
  virtual bool is_fullscreen() = 0;
  virtual bool is_focused() = 0;
  virtual bool is_visible() = 0;
  virtual bool is_decorated() = 0;
  virtual bool is_resizable() = 0;
  virtual int scale_factor() = 0;
  // The monitor showing (most of) the window; none before it is shown on one.
  virtual std::optional<Monitor> monitor() = 0;
  virtual void toggle_maximize() = 0;
  virtual void toggle_devtools() = 0;

  // Main thread. Shows the menu as a popup at the pointer, or at a point of the page's area. Replaces
  // a popup still open.
  virtual void popup_menu(const Menu& menu, std::optional<PagePoint> at, MenuChoice chosen) = 0;
  // Main thread. Shows the menu as the window's menu bar, on behalf of `owner` (a number the caller
  // chooses), replacing the bar there was; remove_menu_bar takes it away if `owner`'s is still shown
  // (any bar when none is given); shows_menu_bar tells whether `owner`'s is the bar shown.
  virtual void set_menu_bar(std::uint64_t owner, const Menu& menu, MenuChoice chosen) = 0;
  virtual void remove_menu_bar(std::optional<std::uint64_t> owner) = 0;
  virtual bool shows_menu_bar(std::uint64_t owner) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Any thread. Whether the calling thread is the shell's main thread.
  virtual bool is_main_thread() const = 0;

  // Any thread. On the main thread the job runs at once, in place; from any other thread it is queued
  // to the event loop. Once the loop has ended the job is destroyed unrun and the shell's text returned.
  virtual Status run_on_main_thread(Job job) = 0;

  // Main thread. Runs `job` on the main thread once `delay` has passed, unless cancelled first. Each id
  // is new; a timer still waiting when the loop ends is destroyed unrun.
  virtual TimerId start_timer(std::chrono::milliseconds delay, Job job) = 0;
  // Main thread. A timer that has run, was cancelled or is unknown is left alone.
  virtual void cancel_timer(TimerId timer) = 0;

  // Any thread. Starts a task on the asynchronous runtime's worker threads.
  virtual void spawn_task(Job task) = 0;

  // Any thread. Runs blocking work (disk access) on the pool kept for it. A job the pool can no longer
  // run is destroyed unrun, which callers observe as a cancelled task.
  virtual void spawn_blocking(Job work) = 0;

  // Any thread. The window with this label, or null when there is none.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;

  // Any thread. Absolute path of the running executable, symbolic links resolved.
  virtual Result<std::filesystem::path> executable_path() = 0;

  // Any thread. The version of the web engine the windows show pages with, "MAJOR.MINOR.MICRO"; none for
  // a shell without one.
  virtual std::optional<std::string> web_engine_version() const = 0;

  // Main thread. The document gets `event` from now on, for as long as it stays and the access table
  // admits it to listen; and no longer.
  virtual void listen(const CallingDocument& document, std::string_view event) = 0;
  virtual void unlisten(const CallingDocument& document, std::string_view event) = 0;

  // Main thread. Delivers an event to the documents listening to it, in every window or only in `target`.
  virtual void emit(std::string_view event, std::string_view payload_json,
                    std::optional<std::string_view> target = std::nullopt) = 0;

  // Main thread. Delivers an event to this one document only: while it is still current, listens to
  // `event` and the access table admits it to listen.
  virtual void emit_to_document(const CallingDocument& document, std::string_view event,
                                std::string_view payload_json) = 0;

  // Main thread. From now on `watcher` (none: no one) hears of the documents going; whoever registered
  // it takes it away before it is destroyed.
  virtual void watch_documents(DocumentsWatcher* watcher) = 0;

  // Main thread. The links the application was last opened with; none before the first.
  virtual std::optional<std::vector<std::string>> current_links() = 0;

  // Main thread. The labels of the open windows, in label order.
  virtual std::vector<std::string> window_labels() = 0;
  // Main thread. The display's monitors; none without a display.
  virtual std::vector<Monitor> monitors() = 0;
  // Main thread. The pointer on the display; none where the display server does not tell (Wayland) or
  // without a display.
  virtual std::optional<WindowPosition> cursor_position() = 0;
  // Main thread. The desktop's light or dark preference.
  virtual Theme theme() = 0;
};

}  // namespace veltro::platform
