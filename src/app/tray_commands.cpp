// Tray items a page creates: a picture (one of the bundled icons or an image of the page's), title,
// tooltip, one of its menus and whether it is shown. A click on the item and a choice from its menu are
// events for the creating document only.
#include "app/command_table.h"
#include "app/menu_resource.h"
#include "base/json_out.h"
#include "platform/tray.h"
#include "shell/image.h"
#include "shell/tray_icons.h"

namespace veltro::app {

namespace {

// The event a click on a tray item sends its document: {"tray":ID}.
constexpr std::string_view tray_activated_event = "tray://activated";

class TrayResource final : public shell::Resource, public std::enable_shared_from_this<TrayResource> {
 public:
  TrayResource(platform::Shell& shell, platform::CallingDocument owner) : shell_(shell), owner_(std::move(owner)) {}

  // Main thread, all.
  // Puts the item in the tray with the state set so far.
  void show_in(platform::Tray& tray, std::uint64_t id) {
    id_ = id;
    auto self = weak_from_this();
    item_ = tray.add(state_, {[self] {
                                if (auto tray_item = self.lock()) tray_item->activated();
                              },
                              [self](std::string_view item) {
                                if (auto tray_item = self.lock()) tray_item->chosen(item);
                              }});
  }
  std::uint64_t id() const { return id_; }
  bool shown() const { return item_->shown(); }
  platform::TrayItemState& state() { return state_; }
  void update() {
    if (item_) item_->update(state_);
  }

  // The menu's changes show at once; when it goes, the item has no menu.
  void set_menu(const std::shared_ptr<MenuResource>& menu) {
    const bool watched_already = menu && menu == menu_.lock();
    menu_ = menu;
    show_menu();
    if (menu && !watched_already)
      menu->watch([self = weak_from_this(), watched = std::weak_ptr(menu)] {
        auto tray_item = self.lock();
        // Still this item's menu: a menu set before and replaced stops being watched.
        if (!tray_item || tray_item->menu_.lock() != watched.lock()) return false;
        tray_item->show_menu();
        return true;
      });
  }

 private:
  void show_menu() {
    auto menu = menu_.lock();
    state_.menu = menu ? menu->model() : platform::Menu{};
    update();
  }

  void activated() { shell_.emit_to_document(owner_, tray_activated_event, json::object({{"tray", id_}})); }

  void chosen(std::string_view item) {
    if (auto menu = menu_.lock()) menu->choose(item, id_);
  }

  platform::Shell& shell_;
  platform::CallingDocument owner_;
  std::uint64_t id_ = 0;
  platform::TrayItemState state_;
  std::weak_ptr<MenuResource> menu_;
  std::unique_ptr<platform::TrayItem> item_;  // last: leaves the tray before the rest goes
};

// "icon", a bundled icon's name, or "image", the id of one of the caller's images; none when neither is given.
Result<std::optional<platform::TrayIcon>> icon_of(CommandContext& context, CommandArgs& args) {
  auto name = args.optional("icon", &CommandArgs::string);
  if (!name) return fail(name.error());
  auto image_id = args.optional("image", &CommandArgs::u64);
  if (!image_id) return fail(image_id.error());
  if (*name && *image_id) return fail("a tray icon is either `icon` or `image`, not both");
  if (*name) {
    auto pixels = shell::bundled_icon(**name);
    if (!pixels) return fail("no bundled icon named `" + **name + "`");
    return platform::TrayIcon{pixels->width, pixels->height, shell::argb32_big_endian(pixels->rgba)};
  }
  if (*image_id) {
    auto image = caller_resource<shell::Image>(context, **image_id);
    if (!image) return fail(image.error());
    return platform::TrayIcon{(*image)->width, (*image)->height, shell::argb32_big_endian((*image)->rgba)};
  }
  return std::nullopt;
}

// "menu": the id of one of the caller's menus; null or absent: no menu.
Result<std::shared_ptr<MenuResource>> menu_of(CommandContext& context, CommandArgs& args) {
  auto id = args.optional("menu", &CommandArgs::u64);
  if (!id) return fail(id.error());
  if (!*id) return nullptr;
  return caller_resource<MenuResource>(context, **id);
}

// {"id":N,"shown":B}: without a tray host the item exists, and appears when one comes.
std::string shown_answer(const TrayResource& tray) {
  return json::object({{"id", tray.id()}, {"shown", tray.shown()}});
}

// Every key optional: the icon ("icon" or "image"), "title", "tooltip", "menu" and "visible".
void tray_create(CommandContext& context, CommandArgs args, Reply reply) {
  auto icon = icon_of(context, args);
  if (!icon) return reply(fail(icon.error()));
  auto title = args.optional("title", &CommandArgs::string);
  if (!title) return reply(fail(title.error()));
  auto tooltip = args.optional("tooltip", &CommandArgs::string);
  if (!tooltip) return reply(fail(tooltip.error()));
  auto menu = menu_of(context, args);
  if (!menu) return reply(fail(menu.error()));
  auto visible = args.optional("visible", &CommandArgs::boolean);
  if (!visible) return reply(fail(visible.error()));

  auto tray = std::make_shared<TrayResource>(context.shell, context.caller);
  platform::TrayItemState& state = tray->state();
  state.icon = icon->value_or(platform::TrayIcon{});
  state.title = title->value_or("");
  state.tooltip = tooltip->value_or("");
  state.visible = visible->value_or(true);
  tray->set_menu(*menu);
  tray->show_in(context.tray, context.resources.add(context.caller, tray));
  reply(shown_answer(*tray));
}

void tray_set_icon(CommandContext& context, CommandArgs args, Reply reply) {
  auto tray = caller_resource<TrayResource>(context, args);
  if (!tray) return reply(fail(tray.error()));
  auto icon = icon_of(context, args);
  if (!icon) return reply(fail(icon.error()));
  // Neither key: the item has no picture.
  (*tray)->state().icon = icon->value_or(platform::TrayIcon{});
  (*tray)->update();
  reply(std::string(json::null));
}

void set_text(CommandContext& context, CommandArgs& args, std::string_view key,
              std::string platform::TrayItemState::*field, Reply& reply) {
  auto tray = caller_resource<TrayResource>(context, args);
  if (!tray) return reply(fail(tray.error()));
  auto text = args.optional(key, &CommandArgs::string);
  if (!text) return reply(fail(text.error()));
  (*tray)->state().*field = text->value_or("");
  (*tray)->update();
  reply(std::string(json::null));
}

void tray_set_title(CommandContext& context, CommandArgs args, Reply reply) {
  set_text(context, args, "title", &platform::TrayItemState::title, reply);
}

void tray_set_tooltip(CommandContext& context, CommandArgs args, Reply reply) {
  set_text(context, args, "tooltip", &platform::TrayItemState::tooltip, reply);
}

void tray_set_menu(CommandContext& context, CommandArgs args, Reply reply) {
  auto tray = caller_resource<TrayResource>(context, args);
  if (!tray) return reply(fail(tray.error()));
  auto menu = menu_of(context, args);
  if (!menu) return reply(fail(menu.error()));
  (*tray)->set_menu(*menu);
  reply(std::string(json::null));
}

// Answers whether a tray host shows it, as create does.
void tray_set_visible(CommandContext& context, CommandArgs args, Reply reply) {
  auto tray = caller_resource<TrayResource>(context, args);
  if (!tray) return reply(fail(tray.error()));
  auto visible = args.boolean("visible");
  if (!visible) return reply(fail(visible.error()));
  (*tray)->state().visible = *visible;
  (*tray)->update();
  reply(shown_answer(**tray));
}

void tray_remove(CommandContext& context, CommandArgs args, Reply reply) {
  auto tray = caller_resource<TrayResource>(context, args);
  if (!tray) return reply(fail(tray.error()));
  reply(null_answer(context.resources.close(context.caller, (*tray)->id())));
}

constexpr Command rows[] = {
    {.name = "shell:tray.create", .permission = permission_id::tray, .run = tray_create, .script = "create"},
    {.name = "shell:tray.set_icon", .permission = permission_id::tray, .run = tray_set_icon, .script = "setIcon"},
    {.name = "shell:tray.set_title", .permission = permission_id::tray, .run = tray_set_title, .script = "setTitle"},
    {.name = "shell:tray.set_tooltip",
     .permission = permission_id::tray,
     .run = tray_set_tooltip,
     .script = "setTooltip"},
    {.name = "shell:tray.set_menu", .permission = permission_id::tray, .run = tray_set_menu, .script = "setMenu"},
    {.name = "shell:tray.set_visible",
     .permission = permission_id::tray,
     .run = tray_set_visible,
     .script = "setVisible"},
    {.name = "shell:tray.remove", .permission = permission_id::tray, .run = tray_remove, .script = "remove"},
};

}  // namespace

std::span<const Command> tray_commands() { return rows; }

}  // namespace veltro::app
