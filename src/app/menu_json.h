#pragma once
// A menu as the page describes it in a command's arguments (platform/menu_model.h), read and changed
// through CommandArgs, whose rule for equal keys it follows; the platform shows it (a popup, a window's menu
// bar, a tray item's menu) without judging it again.
#include <cstddef>
#include <string_view>

#include "app/command_args.h"
#include "base/result.h"
#include "platform/menu_model.h"

namespace veltro::app {

// Bounds on what a page may build: deeper menus cannot be used, more items only cost memory.
inline constexpr std::size_t max_menu_depth = 8;  // levels of items, the top one included
inline constexpr std::size_t max_menu_items = 1000;
inline constexpr std::size_t max_menu_text = 1000;  // bytes of an item's text or id

// The menu under "items", a JSON array of items. Each item is an object: {"separator":true}, or "text"
// with "id" (required unless it has "items", its submenu), and optional "enabled", "checked" and
// "accelerator". Ids are unique within the menu.
Result<platform::Menu> read_menu(CommandArgs& args);

// Changes the fields the object under "changes" names ("text", "enabled", "checked", "accelerator"; null
// takes away checked and accelerator) of the item with this id.
Status change_menu_item(platform::Menu& menu, std::string_view id, CommandArgs& args);

}  // namespace veltro::app
