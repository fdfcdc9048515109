#pragma once
// Icons in the desktop's panel (the tray): each with a picture, title, tooltip and a menu, shown by
// whatever host the desktop runs, if it runs one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu_model.h"

namespace veltro::platform {

// A picture the tray draws: 32-bit ARGB pixels in network byte order, rows top-down. Always pixels:
// the desktop's icon theme does not know our names unless the package installed them.
struct TrayIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
  bool operator==(const TrayIcon&) const = default;
};

struct TrayItemState {
  TrayIcon icon;
  std::string title;
  std::string tooltip;
  Menu menu;  // no items: the item has no menu
  bool visible = true;
  bool operator==(const TrayItemState&) const = default;
};

// Main thread, both: the item was activated (clicked), or an item of its menu chosen (by id).
struct TrayEvents {
  std::function<void()> activated;
  std::function<void(std::string_view item_id)> chosen;
};

// One item in the tray; it leaves the tray when destroyed. Main thread, all members.
class TrayItem {
 public:
  virtual ~TrayItem() = default;
  virtual void update(const TrayItemState& state) = 0;
  // Whether a tray host is there to show it (when it was added or since).
  virtual bool shown() const = 0;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Main thread. Adds an item; without a host to show it the item still exists (and appears when a
  // host comes), and says so through shown(). The events are never called after the item is gone.
  virtual std::unique_ptr<TrayItem> add(TrayItemState state, TrayEvents events) = 0;
  // Main thread. Whether a host would show an item now.
  virtual bool has_host() = 0;
};

}  // namespace veltro::platform
