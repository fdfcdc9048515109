#pragma once
// Lookups and the one change the shell makes itself on a menu the page described (platform/menu_model.h;
// the page's JSON is read in app/menu_json.h).
#include <string_view>

#include "platform/menu_model.h"

namespace veltro::shell {

// The item with this id, depth first; null when there is none.
const platform::MenuItem* find_menu_item(const platform::Menu& menu, std::string_view id);
platform::MenuItem* find_menu_item(platform::Menu& menu, std::string_view id);

// A chosen check item changes state; true when `id` is one.
bool toggle_menu_item(platform::Menu& menu, std::string_view id);

}  // namespace veltro::shell
