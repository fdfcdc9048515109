// The window and web view operations over a test shell: the calling window's state and properties, its two
// toggles, the theme, the windows and web views, the monitors and the pointer, and null wherever the display
// server cannot tell.
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace veltro::app {
namespace {

// Checks the read operations and the two toggles by giving the fake windows and the test shell
// known values and comparing the JSON answers. Each request goes out under a window label:
// operations on the calling window are unknown when the shell has no window of that label, while
// the lists and the application's name answer regardless. `monitor` builds a 3840x2160 screen at
// scale 2 whose work area starts 64 below the top, hence 2160 - 64 = 2096 high; the two JSON texts
// after it are what such monitors answer.
platform::Monitor monitor(std::optional<std::string> name, int x, bool primary) {
  return {.name = std::move(name),
          .area = {{x, 0}, {3840, 2160}},
          .work_area = {{x, 64}, {3840, 2096}},
          .scale_factor = 2,
          .primary = primary};
}

// The answer for `monitor("DP-1", -3840, false)`. Its width of 3840 ends at x 0, where the other
// monitor begins. `primary` is not part of the answer, and a whole scale is still written as
// `2.0`.
constexpr std::string_view left_monitor =
    R"({"name":"DP-1","position":{"x":-3840,"y":0},"size":{"width":3840,"height":2160},)"
    R"("workArea":{"position":{"x":-3840,"y":64},"size":{"width":3840,"height":2096}},"scaleFactor":2.0})";
constexpr std::string_view right_monitor =
    R"({"name":null,"position":{"x":0,"y":0},"size":{"width":3840,"height":2160},)"
    R"("workArea":{"position":{"x":0,"y":64},"size":{"width":3840,"height":2096}},"scaleFactor":2.0})";

class WindowCommands : public ::testing::Test, protected fakes::AppFixture {
 protected:
  // The body can use `main` and `popup` though they are declared below it, as their initializers
  // run first. `popup` is registered under the label `window-1`; the label `popup` belongs to no
  // window, and a test uses it for a caller without one.
  WindowCommands() {
    main->inner = {1600, 1000};
    main->view_at = {0, 48};
    main->fullscreen = true;
    main->resizable = false;
    popup->inner = {400, 300};
    popup->decorated = false;
    shell.windows["main"] = main;
    shell.windows["window-1"] = popup;
  }

  std::shared_ptr<fakes::FakeWindow> main = std::make_shared<fakes::FakeWindow>();
  std::shared_ptr<fakes::FakeWindow> popup = std::make_shared<fakes::FakeWindow>();
};

TEST_F(WindowCommands, AnswerTheCallingWindowsState) {
  main->title_text = "Veltro \"desk\"";
  main->inner = {800, 600};
  main->outer = {820, 640};
  // One stored position feeds both the inner and the outer read, so both answer -5,30.
  main->at = {-5, 30};
  main->focused = true;
  main->visible = true;
  main->scale = 2;
  const struct {
    const char* name;
    const char* answer;
  } cases[] = {
      {"shell:window.title", R"("Veltro \"desk\"")"},
      {"shell:window.inner_size", R"({"width":800,"height":600})"},
      {"shell:window.outer_size", R"({"width":820,"height":640})"},
      {"shell:window.inner_position", R"({"x":-5,"y":30})"},
      {"shell:window.outer_position", R"({"x":-5,"y":30})"},
      {"shell:window.is_maximized", "false"},
      {"shell:window.is_minimized", "false"},
      {"shell:window.is_focused", "true"},
      {"shell:window.is_visible", "true"},
      {"shell:window.scale_factor", "2.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.name), c.answer) << c.name;
  // The toggles have to come after the table, which expects `is_maximized` to be false.
  EXPECT_EQ(call("shell:window.toggle_maximize"), "null");
  EXPECT_EQ(call("shell:window.is_maximized"), "true");
  EXPECT_EQ(call("shell:webview.toggle_devtools"), "null");
  EXPECT_EQ(main->devtools_toggles, 1);
}

// Without a window (the command-line tool) the window operations are unknown; the rest still answer.
TEST_F(WindowCommands, WindowOperationsNeedTheCallersWindow) {
  for (const char* name : {"shell:window.title", "shell:window.toggle_maximize", "shell:webview.toggle_devtools"})
    EXPECT_EQ(call(name, "{}", "popup"), fail("Command " + std::string(name) + " not found")) << name;
  EXPECT_EQ(call("shell:app.name", "{}", "popup"), R"("Veltro")");
  // The refused toggle must not have reached the registered window either.
  EXPECT_FALSE(main->maximized);
}

TEST_F(WindowCommands, AnswerWhatTheShellKnows) {
  shell.display = {monitor("DP-1", -3840, false), monitor(std::nullopt, 0, true)};
  shell.cursor = platform::WindowPosition{-10, 2000};
  shell.desktop_theme = platform::Theme::dark;
  // The window is on the left monitor while the right one is primary, so mixing up the current and
  // the primary monitor would show.
  main->shown_on = shell.display[0];
  const struct {
    const char* name;
    const char* window;
    std::string answer;
  } cases[] = {
      {"shell:window.is_fullscreen", "main", "true"},
      {"shell:window.is_fullscreen", "window-1", "false"},
      {"shell:window.is_decorated", "main", "true"},
      {"shell:window.is_decorated", "window-1", "false"},
      {"shell:window.is_resizable", "main", "false"},
      {"shell:window.theme", "main", R"("dark")"},
      {"shell:window.all", "main", R"(["main","window-1"])"},
      {"shell:window.current_monitor", "main", std::string(left_monitor)},
      {"shell:window.primary_monitor", "main", std::string(right_monitor)},
      {"shell:window.available_monitors", "main",
       "[" + std::string(left_monitor) + "," + std::string(right_monitor) + "]"},
      {"shell:window.cursor_position", "main", R"({"x":-10,"y":2000})"},
      {"shell:webview.position", "main", R"({"x":0,"y":48})"},
      {"shell:webview.size", "main", R"({"width":1600,"height":1000})"},
      {"shell:webview.size", "window-1", R"({"width":400,"height":300})"},
      {"shell:webview.all", "main",
       R"([{"label":"main","window":"main","position":{"x":0,"y":48},"size":{"width":1600,"height":1000}},)"
       R"({"label":"window-1","window":"window-1","position":{"x":0,"y":0},"size":{"width":400,"height":300}}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.name, "{}", c.window), c.answer) << c.name << " in " << c.window;
}

// A window that cannot tell its position and a pointer nobody reports (Wayland), no monitor marked
// primary, a window not on any monitor yet, no display at all: null or empty, never a made-up 0,0.
TEST_F(WindowCommands, AnswerNullWhereTheDisplayServerCannotTell) {
  main->at = std::nullopt;
  // Each read lacks its source here: `at` is empty, this test sets neither `cursor` nor
  // `shown_on`, and the only monitor is not primary.
  shell.display = {monitor("DP-1", -3840, false)};
  for (const char* name : {"shell:window.inner_position", "shell:window.outer_position", "shell:window.cursor_position",
                           "shell:window.current_monitor", "shell:window.primary_monitor"})
    EXPECT_EQ(call(name), "null") << name;
  shell.display.clear();
  EXPECT_EQ(call("shell:window.available_monitors"), "[]");
  // The theme is the exception: with no `desktop_theme` set by the test it answers light, not
  // null.
  EXPECT_EQ(call("shell:window.theme"), R"("light")");
}

// The list reads need no window; the calling window's own reads do.
TEST_F(WindowCommands, OnlyTheCallingWindowsReadsNeedAWindow) {
  // The constructor registered this window, so erasing it leaves a label without one. The two
  // lists still answer a caller of that label, the first without `window-1` in it.
  shell.windows.erase("window-1");
  for (const char* name : {"shell:window.is_fullscreen", "shell:window.current_monitor", "shell:window.theme",
                           "shell:webview.position", "shell:webview.size"})
    EXPECT_EQ(call(name, "{}", "window-1"), fail("Command " + std::string(name) + " not found")) << name;
  EXPECT_EQ(call("shell:window.all", "{}", "window-1"), R"(["main"])");
  EXPECT_EQ(call("shell:window.available_monitors", "{}", "window-1"), "[]");
}

}  // namespace
}  // namespace veltro::app
