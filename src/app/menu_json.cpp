#include "app/menu_json.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/accelerator.h"
#include "shell/menu.h"

namespace veltro::app {

namespace {

// An item reads no more keys than this: one past the seven it may have, which is refused as unknown.
constexpr std::size_t item_keys_read = 8;
// And a change no more than one past its four.
constexpr std::size_t change_keys_read = 5;

// A text or id of an item: a string within the length allowed.
Result<std::string> read_text(CommandArgs& object, std::string_view key, const std::string& at) {
  auto text = object.string(key);
  if (!text) return fail(at + " must be a string");
  if (text->size() > max_menu_text) return fail(at + " is longer than " + std::to_string(max_menu_text) + " bytes");
  return text;
}

// The fields an item may change after it was built.
Status apply_field(platform::MenuItem& item, CommandArgs& object, std::string_view key, const std::string& at) {
  if (key == "text") {
    auto text = read_text(object, key, at);
    if (!text) return fail(text.error());
    item.text = std::move(*text);
  } else if (key == "enabled") {
    auto enabled = object.boolean(key);
    if (!enabled) return fail(at + " must be a boolean");
    item.enabled = *enabled;
  } else if (key == "checked") {
    auto checked = object.optional(key, &CommandArgs::boolean);
    if (!checked) return fail(at + " must be a boolean or null");
    item.checked = *checked;
  } else if (key == "accelerator") {
    auto text = object.optional(key, &CommandArgs::string);
    if (!text) return fail(at + " must be a string or null");
    std::optional<platform::Accelerator> accelerator;
    if (*text) {
      auto parsed = shell::parse_accelerator(**text);
      if (!parsed) return fail(parsed.error());
      accelerator = std::move(*parsed);
    }
    item.accelerator = std::move(accelerator);
  } else {
    return fail(at + ": unknown field");
  }
  return {};
}

// A submenu opens; it is not chosen, so it has no check state nor accelerator.
bool submenu_with_choice_fields(const platform::MenuItem& item) {
  return item.has_submenu && (item.checked || item.accelerator);
}

// Reads items into `out`, keeping count of all items and of the ids seen; `path` names the array in errors.
class MenuReader {
 public:
  Status read_items(CommandArgs& owner, std::string_view key, std::vector<platform::MenuItem>& out,
                    const std::string& path, std::size_t depth) {
    // One element past the items still allowed is enough to refuse a menu with too many.
    auto elements = owner.elements(key, max_menu_items - count_ + 1);
    if (!elements) return fail(path + " must be an array of menu items");
    if (depth > max_menu_depth)
      return fail("menu nested deeper than " + std::to_string(max_menu_depth) + " levels at " + path);
    std::size_t index = 0;
    for (CommandArgs& element : *elements) {
      if (++count_ > max_menu_items) return fail("menu has more than " + std::to_string(max_menu_items) + " items");
      platform::MenuItem item;
      const std::string where = path + "[" + std::to_string(index++) + "]";
      if (auto read = read_item(element, item, where, depth); !read) return read;
      out.push_back(std::move(item));
    }
    return {};
  }

 private:
  Status read_item(CommandArgs& object, platform::MenuItem& item, const std::string& where, std::size_t depth) {
    auto keys = object.keys(item_keys_read);
    if (!keys) return fail(where + " must be an object");
    bool has_text = false;
    for (const std::string& key : *keys) {
      std::string at = where;
      at.append(".").append(key);
      if (key == "separator") {
        auto separator = object.boolean(key);
        if (!separator) return fail(at + " must be a boolean");
        item.separator = *separator;
      } else if (key == "items") {
        item.has_submenu = true;
        if (auto read = read_items(object, key, item.submenu, at, depth + 1); !read) return read;
      } else if (key == "id") {
        auto text = read_text(object, key, at);
        if (!text) return fail(text.error());
        item.id = std::move(*text);
      } else {
        has_text = has_text || key == "text";
        if (auto changed = apply_field(item, object, key, at); !changed) return changed;
      }
    }
    if (item.separator) {
      if (has_text || !item.id.empty() || item.has_submenu || item.checked || item.accelerator)
        return fail(where + ": a separator has no other fields");
      return {};
    }
    if (!has_text) return fail(where + ": missing text");
    if (item.id.empty() && !item.has_submenu) return fail(where + ": missing id");
    if (submenu_with_choice_fields(item)) return fail(where + ": a submenu has no checked state or accelerator");
    if (!item.id.empty() && !ids_.insert(item.id).second) return fail("duplicate menu item id `" + item.id + "`");
    return {};
  }

 private:
  std::size_t count_ = 0;
  std::set<std::string, std::less<>> ids_;
};

}  // namespace

Result<platform::Menu> read_menu(CommandArgs& args) {
  platform::Menu menu;
  if (auto read = MenuReader().read_items(args, "items", menu.items, "items", 1); !read) return fail(read.error());
  return menu;
}

Status change_menu_item(platform::Menu& menu, std::string_view id, CommandArgs& args) {
  platform::MenuItem* item = shell::find_menu_item(menu, id);
  if (item == nullptr) return fail("menu item id `" + std::string(id) + "` not found");
  auto changes = args.object("changes");
  std::optional<std::vector<std::string>> keys;
  if (changes) keys = changes->keys(change_keys_read);
  if (!keys) return fail("changes must be an object");
  // Applied to a copy: a refused field leaves the item as it was.
  platform::MenuItem changed = *item;
  for (const std::string& key : *keys) {
    if (auto applied = apply_field(changed, *changes, key, "changes." + key); !applied) return applied;
  }
  if (submenu_with_choice_fields(changed)) return fail("a submenu has no checked state or accelerator");
  *item = std::move(changed);
  return {};
}

}  // namespace veltro::app
