#pragma once
// A menu the platform shows (a popup, a window's menu bar, a tray item's menu): items with text and id,
// enabled and checked states, separators, submenus and the text of a keyboard accelerator. Plain data,
// already judged by whoever built it.
#include <optional>
#include <string>
#include <vector>

namespace veltro::platform {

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

}  // namespace veltro::platform
