/*
 * Looks up menu items by id through nested submenus and flips a check item in place; one template
 * serves const and mutable menus, and the toggle changes the caller's own menu through the pointer
 * found.
 */
#include "shell/menu.h"

namespace veltro::shell {

namespace {

// Depth first, for const and mutable menus alike.
template <class Items>
auto find_in(Items& items, std::string_view id) -> decltype(&*items.begin()) {
  for (auto& item : items) {
    if (!item.separator && !item.id.empty() && item.id == id) return &item;
    if (auto found = find_in(item.submenu, id)) return found;
  }
  return nullptr;
}

}  // namespace

const platform::MenuItem* find_menu_item(const platform::Menu& menu, std::string_view id) {
  return find_in(menu.items, id);
}

platform::MenuItem* find_menu_item(platform::Menu& menu, std::string_view id) { return find_in(menu.items, id); }

bool toggle_menu_item(platform::Menu& menu, std::string_view id) {
  platform::MenuItem* item = find_menu_item(menu, id);
  // An item whose `checked` holds no value is no check item and stays without one.
  if (item == nullptr || !item->checked) return false;
  item->checked = !*item->checked;
  return true;
}

}  // namespace veltro::shell
