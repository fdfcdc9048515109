#include "linux/shell/gtk_menus.h"

#include <memory>
#include <string>

#include "base/c_boundary.h"
#include "linux/glib_ptr.h"
#include "shell/accelerator.h"

namespace veltro::linux_backend {

namespace {

struct Choice {
  std::shared_ptr<const platform::MenuChoice> chosen;
  std::string id;
};

void on_activate(GtkMenuItem*, Choice* choice) noexcept {
  at_c_boundary([&] { idle_once([choice = *choice] { (*choice.chosen)(choice.id); }, G_PRIORITY_DEFAULT); });
}

GdkModifierType modifiers(const platform::Accelerator& accelerator) {
  int mask = 0;
  if (accelerator.ctrl) mask |= GDK_CONTROL_MASK;
  if (accelerator.shift) mask |= GDK_SHIFT_MASK;
  if (accelerator.alt) mask |= GDK_MOD1_MASK;
  if (accelerator.super) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

GtkWidget* item_widget(const platform::MenuItem& item, const std::shared_ptr<const platform::MenuChoice>& chosen) {
  if (item.separator) return gtk_separator_menu_item_new();
  // Plain labels: an underscore in the page's text is shown, not taken as a mnemonic.
  GtkWidget* widget = item.checked ? gtk_check_menu_item_new_with_label(item.text.c_str())
                                   : gtk_menu_item_new_with_label(item.text.c_str());
  // Set before the handler is connected: setting the state activates the item.
  if (item.checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), *item.checked);
  gtk_widget_set_sensitive(widget, item.enabled);
  if (item.accelerator) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
    guint key = gdk_keyval_from_name(veltro::shell::keysym_name(item.accelerator->key).c_str());
    if (GTK_IS_ACCEL_LABEL(label) && key != GDK_KEY_VoidSymbol)
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers(*item.accelerator));
  }
  if (item.has_submenu) {
    GtkWidget* submenu = gtk_menu_new();
    platform::Menu inner{item.submenu};
    fill_menu_shell(GTK_MENU_SHELL(submenu), inner, *chosen);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
    return widget;
  }
  connect_owned(widget, "activate", on_activate, std::make_unique<Choice>(chosen, item.id));
  return widget;
}

}  // namespace

void fill_menu_shell(GtkMenuShell* shell, const platform::Menu& menu, const platform::MenuChoice& chosen) {
  auto shared = std::make_shared<const platform::MenuChoice>(chosen);
  for (const auto& item : menu.items) gtk_menu_shell_append(shell, item_widget(item, shared));
  gtk_widget_show_all(GTK_WIDGET(shell));
}

}  // namespace veltro::linux_backend
