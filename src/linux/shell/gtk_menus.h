#pragma once
// The page's menus as GTK widgets: a popup menu or a menu bar built from the portable model.
#include <gtk/gtk.h>

#include "platform/menu_model.h"
#include "platform/shell.h"

namespace veltro::linux_backend {

// Main thread. Fills `shell` (a GtkMenu or GtkMenuBar) with the menu's items. A choice reaches `chosen`
// from the loop, after the menu has closed, so the handler may replace or take away the menu.
void fill_menu_shell(GtkMenuShell* shell, const platform::Menu& menu, const platform::MenuChoice& chosen);

}  // namespace veltro::linux_backend
