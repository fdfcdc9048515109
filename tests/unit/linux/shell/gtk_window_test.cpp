// The GTK shell's windows and display on a virtual X display of their own: what a window reads back is
// what it was made with, its popup and menu bar show the page's menus, the monitors are the screen's,
// the pointer is a point (X11 tells it), and GTK's theme settings are followed.
// The display is opened for the whole binary, before any test runs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "linux/shell/gtk_shell.h"
#include "platform/menu_model.h"
#include "processes.h"

namespace veltro::linux_backend {
namespace {

class VirtualDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    auto display = fakes::start_virtual_display(stage_.emplace());
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    g_setenv("DISPLAY", display.c_str(), TRUE);
    // No accessibility bus to reach: the bridge would only wait for it and keep what it read.
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    // As the application runs: no GL probing, which starts the software renderer's threads.
    g_setenv("GDK_GL", "disable", TRUE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display " << display;
  }
  void TearDown() override {
    if (GdkDisplay* display = gdk_display_get_default(); display != nullptr) gdk_display_close(display);
    stage_.reset();
  }

 private:
  std::optional<fakes::Stage> stage_;
};

const auto* const display_environment = ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A shown window with a 30-pixel strip above its 640×450 web view.
struct TestWindow {
  explicit TestWindow(GtkShell& shell, bool decorated = true, bool resizable = true) {
    widget = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(widget, "Queries \"one\"");
    gtk_window_set_decorated(widget, decorated);
    gtk_window_set_resizable(widget, resizable);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* strip = gtk_drawing_area_new();
    gtk_widget_set_size_request(strip, 640, 30);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_widget_set_size_request(GTK_WIDGET(view), 640, 450);
    gtk_box_pack_start(GTK_BOX(box), strip, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(widget), box);
    window = shell.add_window("main", widget, view);
    gtk_widget_show_all(GTK_WIDGET(widget));
    for (int i = 0; i < 200 && !gtk_widget_get_mapped(GTK_WIDGET(view)); ++i) {
      run_pending();
      g_usleep(10000);
    }
    run_pending();
  }
  ~TestWindow() {
    if (window->widget() != nullptr) gtk_widget_destroy(GTK_WIDGET(widget));
    run_pending();
  }
  GtkWindow* widget;
  WebKitWebView* view;
  std::shared_ptr<ShellWindow> window;
};

void expect_screen(const std::optional<platform::Monitor>& monitor) {
  ASSERT_TRUE(monitor.has_value());
  EXPECT_EQ(monitor->area.position.x, 0);
  EXPECT_EQ(monitor->area.position.y, 0);
  EXPECT_EQ(monitor->area.size.width, 1600);
  EXPECT_EQ(monitor->area.size.height, 1000);
  // Without a window manager nothing claims a part of the screen.
  EXPECT_EQ(monitor->work_area.size.width, 1600);
  EXPECT_EQ(monitor->scale_factor, 1);
  EXPECT_TRUE(monitor->primary);
  EXPECT_TRUE(monitor->name.has_value());
}

TEST(GtkWindow, ReadsBackWhatItWasMadeWith) {
  GtkShell shell;
  TestWindow made(shell, false, false);
  auto& window = *made.window;
  EXPECT_EQ(window.title(), "Queries \"one\"");
  EXPECT_FALSE(window.is_decorated());
  EXPECT_FALSE(window.is_resizable());
  EXPECT_TRUE(window.is_visible());
  EXPECT_FALSE(window.is_fullscreen());
  EXPECT_FALSE(window.is_minimized());
  EXPECT_FALSE(window.is_maximized());
  EXPECT_EQ(window.scale_factor(), 1);
  auto outer = window.outer_size();
  auto inner = window.inner_size();
  EXPECT_EQ(outer.width, 640);
  EXPECT_EQ(outer.height, 480);
  EXPECT_EQ(inner.width, 640);
  EXPECT_EQ(inner.height, 450);
  auto view_at = window.view_position();
  EXPECT_EQ(view_at.x, 0);
  EXPECT_EQ(view_at.y, 30);
  EXPECT_TRUE(window.position().has_value());
  expect_screen(window.monitor());
  TestWindow other(shell);
  EXPECT_TRUE(other.window->is_decorated());
  EXPECT_TRUE(other.window->is_resizable());
}

TEST(GtkWindow, TheShellListsItsWindowsUntilTheyGo) {
  GtkShell shell;
  auto made = std::make_unique<TestWindow>(shell);
  EXPECT_EQ(shell.window_labels(), std::vector<std::string>{"main"});
  EXPECT_EQ(shell.window("main"), made->window);
  gtk_widget_destroy(GTK_WIDGET(made->widget));
  run_pending();
  EXPECT_TRUE(shell.window_labels().empty());
  EXPECT_EQ(shell.window("main"), nullptr);
  made.reset();
}

// A GTK menu as the user sees it: each item's label, "(off)" when it cannot be chosen, its submenu.
std::string shown_items(GtkWidget* shell) {
  std::string shown;
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* at = children; at != nullptr; at = at->next) {
    auto* item = GTK_MENU_ITEM(at->data);
    if (!shown.empty()) shown += ", ";
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
      shown += "---";
      continue;
    }
    shown += gtk_menu_item_get_label(item);
    if (!gtk_widget_is_sensitive(GTK_WIDGET(item))) shown += " (off)";
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(item)) shown += " [" + shown_items(submenu) + "]";
  }
  return shown;
}

// The menu bars in the window's box, above the view.
std::vector<GtkWidget*> menu_bars(GtkWidget* view) {
  std::vector<GtkWidget*> bars;
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(view)));
  for (GList* at = children; at != nullptr; at = at->next)
    if (GTK_IS_MENU_BAR(at->data)) bars.push_back(GTK_WIDGET(at->data));
  return bars;
}

platform::Menu menu_with_disabled_items() {
  return {{{.id = "show", .text = "Show"},
           {.id = "off", .text = "Off", .enabled = false},
           {.separator = true},
           {.text = "More",
            .has_submenu = true,
            .submenu = {{.id = "in", .text = "In"}, {.id = "in-off", .text = "In off", .enabled = false}}}}};
}

constexpr const char* shown_with_disabled_items = "Show, Off (off), ---, More [In, In off (off)]";

// What the page disables cannot be chosen, in the popup and in the menu bar alike; what it enables
// is chosen from the loop, once the menu has closed.
TEST(GtkWindow, PopupsAndMenuBarsShowWhatThePageDisabledAsInsensitive) {
  GtkShell shell;
  TestWindow made(shell);
  std::vector<std::string> chosen;
  auto choice = [&](std::string_view id) { chosen.emplace_back(id); };
  made.window->set_menu_bar(1, menu_with_disabled_items(), choice);
  auto bars = menu_bars(GTK_WIDGET(made.view));
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(shown_items(bars[0]), shown_with_disabled_items);

  made.window->popup_menu(menu_with_disabled_items(), platform::PagePoint{20, 20}, choice);
  GList* popups = gtk_menu_get_for_attach_widget(GTK_WIDGET(made.view));
  ASSERT_EQ(g_list_length(popups), 1u);
  auto* popup = GTK_WIDGET(popups->data);
  EXPECT_EQ(shown_items(popup), shown_with_disabled_items);

  g_autoptr(GList) items = gtk_container_get_children(GTK_CONTAINER(popup));
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(popup), GTK_WIDGET(items->data), TRUE);
  EXPECT_TRUE(chosen.empty());
  run_pending();
  EXPECT_EQ(chosen, std::vector<std::string>{"show"});
  // Closed, the popup is gone from the view.
  EXPECT_EQ(gtk_menu_get_for_attach_widget(GTK_WIDGET(made.view)), nullptr);
}

// Each menu takes away only its own bar: a menu shown there before and replaced since leaves the
// bar that replaced it.
TEST(GtkWindow, AMenuBarGoesOnlyWithTheMenuThatShowsIt) {
  GtkShell shell;
  TestWindow made(shell);
  auto& window = *made.window;
  auto view = GTK_WIDGET(made.view);
  const platform::Menu first{{{.id = "a", .text = "First"}}};
  const platform::Menu second{{{.id = "b", .text = "Second"}}};
  window.set_menu_bar(1, first, [](std::string_view) {});
  window.set_menu_bar(2, second, [](std::string_view) {});
  ASSERT_EQ(menu_bars(view).size(), 1u);
  EXPECT_EQ(shown_items(menu_bars(view)[0]), "Second");

  window.remove_menu_bar(1);
  ASSERT_EQ(menu_bars(view).size(), 1u);
  EXPECT_EQ(shown_items(menu_bars(view)[0]), "Second");
  EXPECT_FALSE(window.shows_menu_bar(1));
  EXPECT_TRUE(window.shows_menu_bar(2));

  window.remove_menu_bar(2);
  EXPECT_TRUE(menu_bars(view).empty());
  EXPECT_FALSE(window.shows_menu_bar(2));

  // Without an owner, whichever bar is shown goes.
  window.set_menu_bar(1, first, [](std::string_view) {});
  window.remove_menu_bar(std::nullopt);
  EXPECT_TRUE(menu_bars(view).empty());
}

TEST(GtkWindow, TheDisplayHasTheScreenAndThePointer) {
  GtkShell shell;
  auto monitors = shell.monitors();
  ASSERT_EQ(monitors.size(), 1u);
  expect_screen(monitors[0]);
  // Xvfb starts with the pointer in the middle of its screen.
  auto cursor = shell.cursor_position();
  ASSERT_TRUE(cursor.has_value());
  EXPECT_EQ(cursor->x, 800);
  EXPECT_EQ(cursor->y, 500);
  // A bare X server has no settings daemon: GTK's default theme, which is light.
  EXPECT_EQ(shell.theme(), platform::Theme::light);
}

// GTK's own settings, as a settings daemon would change them: each change of the outcome is told once.
TEST(GtkWindow, ThemeChangesInGtksSettingsAreTold) {
  GtkSettings* settings = gtk_settings_get_default();
  ASSERT_NE(settings, nullptr);
  std::vector<platform::Theme> told;
  ThemeWatch watch(nullptr, [&](platform::Theme theme) { told.push_back(theme); });
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_EQ(watch.theme(), platform::Theme::dark);
  g_object_set(settings, "gtk-theme-name", "Adwaita-dark", nullptr);
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_EQ(watch.theme(), platform::Theme::dark);
  g_object_set(settings, "gtk-theme-name", "Adwaita", nullptr);
  EXPECT_EQ(watch.theme(), platform::Theme::light);
  EXPECT_EQ(told, (std::vector<platform::Theme>{platform::Theme::dark, platform::Theme::light}));
}

}  // namespace
}  // namespace veltro::linux_backend
