#pragma once
// A menu a page created, as a resource: its model and the places that show it (window menu bars, tray
// items), which show each change at once. Shared by the menu and tray rows.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu_model.h"
#include "platform/shell.h"
#include "shell/resources.h"

namespace veltro::app {

// The event a chosen item sends its menu's document: {"menu":ID,"item":"ITEM"}, with "checked" (the
// new state) for a check item and "tray" (the tray item's id) when chosen from a tray item's menu.
inline constexpr std::string_view menu_chosen_event = "menu://chosen";

class MenuResource final : public shell::Resource, public std::enable_shared_from_this<MenuResource> {
 public:
  MenuResource(platform::Menu model, platform::Shell& shell, platform::CallingDocument owner)
      : model_(std::move(model)), shell_(shell), owner_(std::move(owner)) {}
  // Takes its menu bars away and tells the other places (tray items) that the menu is gone.
  ~MenuResource() override;

  // Main thread, all.
  void set_id(std::uint64_t id) { id_ = id; }
  std::uint64_t id() const { return id_; }
  const platform::Menu& model() const { return model_; }
  // Changes the model and shows the change everywhere; a refused edit leaves the model as it was.
  Status change(const std::function<Status(platform::Menu&)>& edit);
  // `show_again` is called after each change, and once more when the menu goes, for as long as it
  // answers true (its place still exists).
  void watch(std::function<bool()> show_again);
  // Shows the menu as the window's menu bar until another takes its place or the menu goes.
  void show_as_menu_bar(const std::shared_ptr<platform::Window>& window);
  // What a choice of `item` does: a check item changes state, the menu's document hears of it.
  void choose(std::string_view item, std::optional<std::uint64_t> tray);
  // The handler for a window's popup and menu bar: the choice reaches this menu while it exists.
  platform::MenuChoice choice_handler();

 private:
  void show_changes();

  platform::Menu model_;
  platform::Shell& shell_;
  platform::CallingDocument owner_;
  std::uint64_t id_ = 0;
  std::vector<std::function<bool()>> watchers_;
  std::vector<std::weak_ptr<platform::Window>> bars_;
};

}  // namespace veltro::app
