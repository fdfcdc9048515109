#pragma once
// A menu as the page describes it: items with text and id, enabled and checked states, separators,
// submenus and the text of a keyboard accelerator. Built from and changed by the page's JSON; the
// platform shows it (a popup, a window's menu bar, a tray item's menu) without judging it again.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace veltro::shell {

// Bounds on what a page may build: deeper menus cannot be used, more items only cost memory.
inline constexpr std::size_t max_menu_depth = 8;  // levels of items, the top one included
inline constexpr std::size_t max_menu_items = 1000;
inline constexpr std::size_t max_menu_text = 1000;  // bytes of an item's text or id

// A key with its modifiers, as "Ctrl+Shift+S" writes it. Shown beside the item; the menu does not
// bind it (the page handles its own keys).
struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;  // one printable character (letters upper case), "F1".."F24" or a named key
  bool operator==(const Accelerator&) const = default;
};

struct MenuItem {
  std::string id;  // empty for separators and for submenus without one
  std::string text;
  bool enabled = true;
  std::optional<bool> checked;  // none: not a check item
  bool separator = false;
  std::optional<Accelerator> accelerator;
  bool has_submenu = false;
  std::vector<MenuItem> submenu;
  bool operator==(const MenuItem&) const = default;
};

struct Menu {
  std::vector<MenuItem> items;
  bool operator==(const Menu&) const = default;
};

// "Ctrl+Shift+S", "Alt+F4", "CmdOrCtrl+,", "Delete": modifiers (Ctrl/Control/CmdOrCtrl/CommandOrControl,
// Shift, Alt/Option, Super/Meta/Cmd/Command, any case, each once) joined by '+', then one key.
Result<Accelerator> parse_accelerator(std::string_view text);
// The accelerator written back in its one spelling: "Ctrl+Shift+S".
std::string accelerator_text(const Accelerator& accelerator);

// The accelerator's key as X and the toolkits name keys ("s", "F5", "Return", "comma").
std::string keysym_name(std::string_view key);

// A menu from a JSON array of items. Each item is an object: {"separator":true}, or "text" with
// "id" (required unless it has "items", its submenu), and optional "enabled", "checked" and
// "accelerator". Ids are unique within the menu.
Result<Menu> menu_from_json(std::string_view items_json);

// Changes the fields a JSON object names ("text", "enabled", "checked", "accelerator"; null takes
// away checked and accelerator) of the item with this id.
Status change_menu_item(Menu& menu, std::string_view id, std::string_view changes_json);

// The item with this id, null when there is none.
const MenuItem* find_menu_item(const Menu& menu, std::string_view id);

// A chosen check item changes state; true when `id` is one.
bool toggle_menu_item(Menu& menu, std::string_view id);

}  // namespace veltro::shell
