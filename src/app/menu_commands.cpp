// Menus a page describes: made from items, changed, popped up in its window or shown as the window's
// menu bar. A chosen item is an event for the creating document only.
#include <climits>

#include "app/command_table.h"
#include "app/menu_json.h"
#include "app/menu_resource.h"
#include "base/json_out.h"

namespace veltro::app {

namespace {

// Has three outcomes: an error for a value that is no unsigned number or is too large, an empty
// optional when the key gives none, otherwise the number as an int.
Result<std::optional<int>> coordinate(CommandArgs& args, std::string_view key) {
  auto value = args.optional(key, &CommandArgs::u64);
  if (!value) return fail(value.error());
  // Keeps the cast below in range: with a 32-bit int, 2147483647 passes and 2147483648 is refused.
  if (*value && **value > INT_MAX) return fail(std::string("`").append(key).append("` is outside the window"));
  return value->transform([](std::uint64_t number) { return static_cast<int>(number); });
}

void menu_create(CommandContext& context, CommandArgs args, Reply reply) {
  auto model = read_menu(args);
  if (!model) return reply(fail(model.error()));
  auto menu = std::make_shared<MenuResource>(std::move(*model), context.shell, context.caller);
  const std::uint64_t id = context.resources.add(context.caller, menu);
  // The id exists only once the menu is registered; until then the menu's own id is 0. It must be
  // in place before a menu bar or a choice event uses it, as both name the menu by it.
  menu->set_id(id);
  reply(json::number(id));
}

void menu_set_items(CommandContext& context, CommandArgs args, Reply reply) {
  auto menu = caller_resource<MenuResource>(context, args);
  if (!menu) return reply(fail(menu.error()));
  // Read in full before the change starts, so a faulty list is refused with the menu untouched.
  // The edit then replaces the whole model and cannot fail.
  auto model = read_menu(args);
  if (!model) return reply(fail(model.error()));
  reply(null_answer((*menu)->change([&](platform::Menu& shown) -> Status {
    shown = std::move(*model);
    return {};
  })));
}

void menu_set_item(CommandContext& context, CommandArgs args, Reply reply) {
  auto menu = caller_resource<MenuResource>(context, args);
  if (!menu) return reply(fail(menu.error()));
  auto item = args.string("item");
  if (!item) return reply(fail(item.error()));
  // The edit runs before change returns, so capturing `item` and `args` by reference holds. It
  // works on a copy: an unknown id or a refused field leaves the menu as it was.
  reply(null_answer((*menu)->change([&](platform::Menu& shown) { return change_menu_item(shown, *item, args); })));
}

// At the pointer, or at {x, y} of the page's area when both are given.
void menu_popup(CommandContext& context, CommandArgs args, Reply reply) {
  auto menu = caller_resource<MenuResource>(context, args);
  if (!menu) return reply(fail(menu.error()));
  auto x = coordinate(args, "x");
  if (!x) return reply(fail(x.error()));
  auto y = coordinate(args, "y");
  if (!y) return reply(fail(y.error()));
  // Presence counts, not the value: x 0 with y 0 is a position, x 10 alone is refused, and neither
  // leaves `at` empty.
  if (x->has_value() != y->has_value()) return reply(fail("a popup's position needs both `x` and `y`"));
  std::optional<platform::PagePoint> at;
  if (*x) at = platform::PagePoint{**x, **y};
  // Shows the model as it is now; no watcher is registered for a popup, so show_changes does not
  // reach it later.
  context.window->popup_menu((*menu)->model(), at, (*menu)->choice_handler());
  reply(std::string(json::null));
}

// The window's menu bar; the desktop has no menu bar of the application's own, so the application's,
// help and windows menus are shown there too.
void menu_set_as_window_menu(CommandContext& context, CommandArgs args, Reply reply) {
  auto menu = caller_resource<MenuResource>(context, args);
  if (!menu) return reply(fail(menu.error()));
  (*menu)->show_as_menu_bar(context.window);
  reply(std::string(json::null));
}

// The four set_as rows run one handler and differ only in name and script. needs_window is set on
// the rows whose handlers use context.window.
constexpr Command rows[] = {
    {.name = "shell:menu.create", .permission = permission_id::menu, .run = menu_create, .script = "create"},
    {.name = "shell:menu.set_items", .permission = permission_id::menu, .run = menu_set_items, .script = "setItems"},
    {.name = "shell:menu.set_item", .permission = permission_id::menu, .run = menu_set_item, .script = "setItem"},
    {.name = "shell:menu.popup",
     .permission = permission_id::menu,
     .run = menu_popup,
     .needs_window = true,
     .script = "popup"},
    {.name = "shell:menu.set_as_window_menu",
     .permission = permission_id::menu,
     .run = menu_set_as_window_menu,
     .needs_window = true,
     .script = "setAsWindowMenu"},
    {.name = "shell:menu.set_as_app_menu",
     .permission = permission_id::menu,
     .run = menu_set_as_window_menu,
     .needs_window = true,
     .script = "setAsAppMenu"},
    {.name = "shell:menu.set_as_help_menu",
     .permission = permission_id::menu,
     .run = menu_set_as_window_menu,
     .needs_window = true,
     .script = "setAsHelpMenu"},
    {.name = "shell:menu.set_as_windows_menu",
     .permission = permission_id::menu,
     .run = menu_set_as_window_menu,
     .needs_window = true,
     .script = "setAsWindowsMenu"},
};

}  // namespace

std::span<const Command> menu_commands() { return rows; }

}  // namespace veltro::app
