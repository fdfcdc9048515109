/*
 * Work that needs a loop or threads (main-thread jobs, tasks, blocking work) goes on to an inner
 * HeadlessShell; the rest is answered from public fields that the test fills beforehand and reads
 * afterwards. Windows are looked up by label in a map of FakeWindow objects, which keep their
 * state and the menus handed to them. Emitted events are appended in call order and are not
 * delivered to a page. Timers and page departures happen only when the test calls for them,
 * through fire_timer, navigate_away and close_window.
 */
#pragma once
// A headless shell whose executable path, windows and links the test chooses, and which keeps the
// events sent to its pages; to play bundle and unbundled launches, the calling page's window and the
// display.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/headless_shell.h"

namespace veltro::fakes {

// A window whose state the test sets; the toggles and the requests to come forward are counted.
class FakeWindow final : public platform::Window {
 public:
  Status show() override {
    // Only the count changes: `visible` stays as the test set it, just as unminimize leaves
    // `minimized` alone. toggle_maximize differs, as it does flip the state that is_maximized
    // reports.
    ++shown;
    return {};
  }
  Status unminimize() override {
    ++unminimized;
    return {};
  }
  Status set_focus() override {
    ++focus_requests;
    return {};
  }
  std::string title() override { return title_text; }
  platform::WindowSize inner_size() override { return inner; }
  platform::WindowSize outer_size() override { return outer; }
  std::optional<platform::WindowPosition> position() override { return at; }
  platform::WindowPosition view_position() override { return view_at; }
  bool is_maximized() override { return maximized; }
  bool is_minimized() override { return minimized; }
  bool is_fullscreen() override { return fullscreen; }
  bool is_focused() override { return focused; }
  bool is_visible() override { return visible; }
  bool is_decorated() override { return decorated; }
  bool is_resizable() override { return resizable; }
  int scale_factor() override { return scale; }
  std::optional<platform::Monitor> monitor() override { return shown_on; }
  void toggle_maximize() override { maximized = !maximized; }
  void toggle_devtools() override { ++devtools_toggles; }
  void popup_menu(const platform::Menu& menu, std::optional<platform::PagePoint> at,
                  platform::MenuChoice chosen) override {
    // A popup has no owner, so 0 fills the field. A later popup replaces this one, and nothing is
    // chosen until the test uses the stored `chosen`.
    popup = Shown{0, menu, std::move(chosen), at};
  }
  void set_menu_bar(std::uint64_t owner, const platform::Menu& menu, platform::MenuChoice chosen) override {
    // There is one slot for all owners, so the latest call wins whoever made the earlier one.
    menu_bar = Shown{owner, menu, std::move(chosen), std::nullopt};
  }
  void remove_menu_bar(std::optional<std::uint64_t> owner) override {
    // An owner can take away only its own bar, while no owner given clears whichever is there. If
    // 3 sets a bar and then 5 does, removing for 3 changes nothing and removing for 5 clears it.
    if (menu_bar && (!owner || menu_bar->owner == *owner)) menu_bar.reset();
  }
  bool shows_menu_bar(std::uint64_t owner) override { return menu_bar && menu_bar->owner == owner; }

  // A menu shown as the popup or the bar, and how to choose one of its items.
  struct Shown {
    std::uint64_t owner = 0;
    platform::Menu menu;
    platform::MenuChoice chosen;
    std::optional<platform::PagePoint> at;
  };

  std::string title_text;
  platform::WindowSize inner, outer;
  std::optional<platform::WindowPosition> at = platform::WindowPosition{};  // none: cannot tell, as on Wayland
  platform::WindowPosition view_at;
  bool maximized = false, minimized = false, fullscreen = false, focused = false, visible = false;
  bool decorated = true, resizable = true;
  int scale = 1;
  std::optional<platform::Monitor> shown_on;
  int devtools_toggles = 0;
  int shown = 0, unminimized = 0, focus_requests = 0;
  std::optional<Shown> popup;
  std::optional<Shown> menu_bar;
};

class TestShell final : public platform::Shell {
 public:
  struct Event {
    std::string name;
    std::string payload;
    // Empty when the emit named no target, which compares unequal to a target that is an empty
    // string.
    std::optional<std::string> target;
    bool operator==(const Event&) const = default;
  };

  struct DocumentEvent {
    std::string label;
    // Tells apart documents that were loaded one after another in the window of the same label.
    std::string token;
    std::string name;
    std::string payload;
    bool operator==(const DocumentEvent&) const = default;
  };

  // Without a path, executable_path fails instead of returning an empty one.
  explicit TestShell(std::filesystem::path executable = {}) : executable_(std::move(executable)) {}

  bool is_main_thread() const override { return inner_.is_main_thread(); }
  // Accepted and then lost when `lose_main_thread_jobs` is set, as by a loop torn down under them.
  Status run_on_main_thread(platform::Job job) override {
    // The caller is told of success, and the job is destroyed unrun when this call returns.
    if (lose_main_thread_jobs) return {};
    return inner_.run_on_main_thread(std::move(job));
  }
  // Timers wait for the test: it reads their delays and fires them.
  platform::TimerId start_timer(std::chrono::milliseconds delay, platform::Job job) override {
    // Ids rise from 1, so the map's order is the order of starting, which fire_timer relies on.
    timers.emplace(next_timer_, Timer{delay, std::move(job)});
    return next_timer_++;
  }
  // An id that has already fired or been cancelled is no longer in the map, and erasing it does
  // nothing.
  void cancel_timer(platform::TimerId timer) override { timers.erase(timer); }
  // Runs the timer that was started first among those waiting; false when none waits.
  bool fire_timer() {
    if (timers.empty()) return false;
    // The delay plays no part: a 500 ms timer started before a 10 ms one fires first. The job is
    // moved out and its entry erased before it runs, so it may start or cancel timers itself; one
    // it starts gets a new id and waits for a later call.
    auto job = std::move(timers.begin()->second.job);
    timers.erase(timers.begin());
    job();
    return true;
  }
  void spawn_task(platform::Job task) override { inner_.spawn_task(std::move(task)); }
  void spawn_blocking(platform::Job work) override { inner_.spawn_blocking(std::move(work)); }
  std::shared_ptr<platform::Window> window(std::string_view label) override {
    auto found = windows.find(label);
    // The caller shares ownership, so a window it holds outlives its removal from the map.
    return found == windows.end() ? nullptr : found->second;
  }
  Result<std::filesystem::path> executable_path() override {
    if (executable_.empty()) return fail("no executable path");
    return executable_;
  }
  void listen(const platform::CallingDocument& document, std::string_view event) override {
    // A set keyed by label, not token: listening twice makes one entry, and a single unlisten
    // removes it.
    listening.insert({document.label, std::string(event)});
  }
  void unlisten(const platform::CallingDocument& document, std::string_view event) override {
    listening.erase({document.label, std::string(event)});
  }
  void emit(std::string_view event, std::string_view payload, std::optional<std::string_view> target) override {
    emitted.push_back(
        {std::string(event), std::string(payload), target ? std::optional<std::string>(*target) : std::nullopt});
  }
  void emit_to_document(const platform::CallingDocument& document, std::string_view event,
                        std::string_view payload) override {
    emitted_to_documents.push_back({document.label, document.token, std::string(event), std::string(payload)});
  }
  std::optional<std::string> web_engine_version() const override { return engine_version; }
  void watch_documents(platform::DocumentsWatcher* watcher) override {
    // Kept here as well as passed on, so that navigate_away and close_window can call it directly.
    // The pointer is not owned.
    documents_watcher = watcher;
    inner_.watch_documents(watcher);
  }
  // What the windowed shell tells as a page navigates away or its window closes.
  void navigate_away(std::string_view label, std::string_view token) {
    if (documents_watcher) documents_watcher->document_gone(label, token);
  }
  void close_window(std::string_view label) {
    // Only the watcher is told. The window stays in `windows` and its entries in `listening` until
    // something erases them.
    if (documents_watcher) documents_watcher->window_closed(label);
  }
  std::optional<std::vector<std::string>> current_links() override { return links; }
  std::vector<std::string> window_labels() override {
    std::vector<std::string> labels;
    labels.reserve(windows.size());
    // Labels come out sorted, not in the order the test added the windows.
    for (const auto& [label, window] : windows) labels.push_back(label);
    return labels;
  }
  std::vector<platform::Monitor> monitors() override { return display; }
  std::optional<platform::WindowPosition> cursor_position() override { return cursor; }
  platform::Theme theme() override { return desktop_theme; }

  shell::HeadlessShell& inner() { return inner_; }

  struct Timer {
    std::chrono::milliseconds delay;
    platform::Job job;
  };

  bool lose_main_thread_jobs = false;
  std::map<platform::TimerId, Timer> timers;
  // std::less<> lets window() search with a string_view without building a string.
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows;
  std::vector<Event> emitted;
  std::vector<DocumentEvent> emitted_to_documents;
  platform::DocumentsWatcher* documents_watcher = nullptr;
  std::set<std::pair<std::string, std::string>> listening;  // window label, event
  std::optional<std::vector<std::string>> links;
  std::optional<std::string> engine_version = "2.44.1";
  std::vector<platform::Monitor> display;
  std::optional<platform::WindowPosition> cursor;  // none: cannot tell, as on Wayland
  platform::Theme desktop_theme = platform::Theme::light;

 private:
  std::filesystem::path executable_;
  platform::TimerId next_timer_ = 1;
  // Declared last and so destroyed first, while the fields above still exist.
  shell::HeadlessShell inner_;
};

// Laid out as a macOS application bundle, with the executable under Contents/MacOS; the other path
// has no such folders around it.
inline const std::filesystem::path bundled_executable = "/Applications/Veltro.app/Contents/MacOS/veltro";
inline const std::filesystem::path unbundled_executable = "/home/dev/veltro/build/veltro";

}  // namespace veltro::fakes
