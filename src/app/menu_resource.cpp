/*
 * Keeps one menu model in step with the places that show it. Both change and choose alter the
 * model and then run the watchers through show_changes, which drops a watcher once it answers
 * false. A menu bar registers such a watcher, and its choices come back through choice_handler to
 * choose, which sends the event to the owning document.
 */
#include "app/menu_resource.h"

#include <algorithm>

#include "base/json_out.h"
#include "shell/menu.h"

namespace veltro::app {

MenuResource::~MenuResource() {
  for (auto& bar : bars_)
    if (auto window = bar.lock()) window->remove_menu_bar(id_);
  // Runs after the bars are taken away, since a bar watcher sets the menu again wherever it still
  // shows.
  show_changes();
}

Status MenuResource::change(const std::function<Status(platform::Menu&)>& edit) {
  platform::Menu edited = model_;
  if (auto status = edit(edited); !status) return status;
  model_ = std::move(edited);
  show_changes();
  return {};
}

void MenuResource::watch(std::function<bool()> show_again) { watchers_.push_back(std::move(show_again)); }

void MenuResource::show_changes() {
  std::erase_if(watchers_, [](auto& show_again) { return !show_again(); });
}

void MenuResource::show_as_menu_bar(const std::shared_ptr<platform::Window>& window) {
  window->set_menu_bar(id_, model_, choice_handler());
  if (std::ranges::none_of(bars_, [&](auto& bar) { return bar.lock() == window; })) {
    bars_.push_back(window);
    // The raw `this` holds because the watcher lives in this object's own list; the window is held
    // weakly, so the menu does not keep it alive.
    watch([this, bar = std::weak_ptr(window)] {
      auto shown = bar.lock();
      if (!shown) return false;
      // Another menu may have taken the bar meanwhile; set again, this one shows there again.
      if (shown->shows_menu_bar(id_)) shown->set_menu_bar(id_, model_, choice_handler());
      return true;
    });
  }
}

platform::MenuChoice MenuResource::choice_handler() {
  // Weakly: a popup may stay open after the page closed its menu, which then chooses nothing.
  return [menu = weak_from_this()](std::string_view item) {
    if (auto chosen = menu.lock()) chosen->choose(item, std::nullopt);
  };
}

void MenuResource::choose(std::string_view item, std::optional<std::uint64_t> tray) {
  const bool toggled = shell::toggle_menu_item(model_, item);
  std::vector<json::Member> payload{{"menu", id_}, {"item", json::text(item)}};
  // Read after the toggle, so choosing an unchecked check item reports true.
  if (toggled) payload.push_back({"checked", *shell::find_menu_item(model_, item)->checked});
  if (tray) payload.push_back({"tray", *tray});
  if (toggled) show_changes();
  shell_.emit_to_document(owner_, menu_chosen_event, json::object(payload));
}

}  // namespace veltro::app
