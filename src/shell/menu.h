#pragma once
// A menu as the page describes it (platform/menu_model.h), built from and changed by the page's JSON; the
// platform shows it (a popup, a window's menu bar, a tray item's menu) without judging it again.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/menu_model.h"

namespace veltro::shell {

// Bounds on what a page may build: deeper menus cannot be used, more items only cost memory.
inline constexpr std::size_t max_menu_depth = 8;  // levels of items, the top one included
inline constexpr std::size_t max_menu_items = 1000;
inline constexpr std::size_t max_menu_text = 1000;  // bytes of an item's text or id

// A menu from a JSON array of items. Each item is an object: {"separator":true}, or "text" with
// "id" (required unless it has "items", its submenu), and optional "enabled", "checked" and
// "accelerator". Ids are unique within the menu.
Result<platform::Menu> menu_from_json(std::string_view items_json);

// Changes the fields a JSON object names ("text", "enabled", "checked", "accelerator"; null takes
// away checked and accelerator) of the item with this id.
Status change_menu_item(platform::Menu& menu, std::string_view id, std::string_view changes_json);

// The item with this id, null when there is none.
const platform::MenuItem* find_menu_item(const platform::Menu& menu, std::string_view id);

// A chosen check item changes state; true when `id` is one.
bool toggle_menu_item(platform::Menu& menu, std::string_view id);

}  // namespace veltro::shell
