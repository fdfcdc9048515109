#include "shell/menu.h"

#include <simdjson.h>

#include <set>

#include "shell/accelerator.h"

namespace veltro::shell {

namespace {

// Reads items into `out`, keeping count of all items and of the ids seen; `path` names the array in errors.
class MenuReader {
 public:
  Status read_items(simdjson::dom::element value, std::vector<platform::MenuItem>& out, const std::string& path,
                    std::size_t depth) {
    simdjson::dom::array array;
    if (value.get_array().get(array)) return fail(path + " must be an array of menu items");
    if (depth > max_menu_depth)
      return fail("menu nested deeper than " + std::to_string(max_menu_depth) + " levels at " + path);
    std::size_t index = 0;
    for (simdjson::dom::element element : array) {
      if (++count_ > max_menu_items) return fail("menu has more than " + std::to_string(max_menu_items) + " items");
      platform::MenuItem item;
      const std::string where = path + "[" + std::to_string(index++) + "]";
      if (auto read = read_item(element, item, where, depth); !read) return read;
      out.push_back(std::move(item));
    }
    return {};
  }

 private:
  Status read_item(simdjson::dom::element value, platform::MenuItem& item, const std::string& where,
                   std::size_t depth) {
    simdjson::dom::object object;
    if (value.get_object().get(object)) return fail(where + " must be an object");
    bool has_text = false;
    for (auto [key, field] : object) {
      const std::string at = where + "." + std::string(key);
      if (key == "separator") {
        if (field.get_bool().get(item.separator)) return fail(at + " must be a boolean");
      } else if (key == "items") {
        item.has_submenu = true;
        if (auto read = read_items(field, item.submenu, at, depth + 1); !read) return read;
      } else if (key == "id") {
        if (auto text = read_text(field, at); !text)
          return fail(text.error());
        else
          item.id = std::move(*text);
      } else if (key == "text") {
        has_text = true;
        if (auto text = read_text(field, at); !text)
          return fail(text.error());
        else
          item.text = std::move(*text);
      } else if (auto changed = apply_field(item, key, field, at); !changed) {
        return changed;
      }
    }
    if (item.separator) {
      if (has_text || !item.id.empty() || item.has_submenu || item.checked || item.accelerator)
        return fail(where + ": a separator has no other fields");
      return {};
    }
    if (!has_text) return fail(where + ": missing text");
    if (item.id.empty() && !item.has_submenu) return fail(where + ": missing id");
    if (item.has_submenu && (item.checked || item.accelerator))
      return fail(where + ": a submenu has no checked state or accelerator");
    if (!item.id.empty() && !ids_.insert(item.id).second) return fail("duplicate menu item id `" + item.id + "`");
    return {};
  }

 public:
  static Result<std::string> read_text(simdjson::dom::element field, const std::string& at) {
    std::string_view text;
    if (field.get_string().get(text)) return fail(at + " must be a string");
    if (text.size() > max_menu_text) return fail(at + " is longer than " + std::to_string(max_menu_text) + " bytes");
    return std::string(text);
  }

  // The fields an item may change after it was built.
  static Status apply_field(platform::MenuItem& item, std::string_view key, simdjson::dom::element field,
                            const std::string& at) {
    if (key == "text") {
      auto text = read_text(field, at);
      if (!text) return fail(text.error());
      item.text = std::move(*text);
    } else if (key == "enabled") {
      if (field.get_bool().get(item.enabled)) return fail(at + " must be a boolean");
    } else if (key == "checked") {
      bool checked = false;
      if (field.is_null())
        item.checked.reset();
      else if (field.get_bool().get(checked))
        return fail(at + " must be a boolean or null");
      else
        item.checked = checked;
    } else if (key == "accelerator") {
      std::string_view text;
      if (field.is_null()) {
        item.accelerator.reset();
      } else if (field.get_string().get(text)) {
        return fail(at + " must be a string or null");
      } else {
        auto accelerator = parse_accelerator(text);
        if (!accelerator) return fail(accelerator.error());
        item.accelerator = std::move(*accelerator);
      }
    } else {
      return fail(at + ": unknown field");
    }
    return {};
  }

 private:
  std::size_t count_ = 0;
  std::set<std::string, std::less<>> ids_;
};

Result<simdjson::dom::element> parse(simdjson::dom::parser& parser, std::string_view json) {
  simdjson::dom::element root;
  if (parser.parse(json.data(), json.size(), true).get(root)) return fail("menu is not valid JSON");
  return root;
}

// Depth first, for const and mutable menus alike.
template <class Items>
auto find_in(Items& items, std::string_view id) -> decltype(&*items.begin()) {
  for (auto& item : items) {
    if (!item.separator && !item.id.empty() && item.id == id) return &item;
    if (auto found = find_in(item.submenu, id)) return found;
  }
  return nullptr;
}

}  // namespace

Result<platform::Menu> menu_from_json(std::string_view items_json) {
  simdjson::dom::parser parser;
  auto root = parse(parser, items_json);
  if (!root) return fail(root.error());
  platform::Menu menu;
  if (auto read = MenuReader().read_items(*root, menu.items, "items", 1); !read) return fail(read.error());
  return menu;
}

Status change_menu_item(platform::Menu& menu, std::string_view id, std::string_view changes_json) {
  platform::MenuItem* item = find_in(menu.items, id);
  if (item == nullptr) return fail("menu item id `" + std::string(id) + "` not found");
  simdjson::dom::parser parser;
  auto root = parse(parser, changes_json);
  if (!root) return fail(root.error());
  simdjson::dom::object object;
  if (root->get_object().get(object)) return fail("changes must be an object");
  // Applied to a copy: a refused field leaves the item as it was.
  platform::MenuItem changed = *item;
  for (auto [key, field] : object) {
    if (auto applied = MenuReader::apply_field(changed, key, field, "changes." + std::string(key)); !applied)
      return applied;
  }
  if (changed.has_submenu && (changed.checked || changed.accelerator))
    return fail("a submenu has no checked state or accelerator");
  *item = std::move(changed);
  return {};
}

const platform::MenuItem* find_menu_item(const platform::Menu& menu, std::string_view id) {
  return find_in(menu.items, id);
}

bool toggle_menu_item(platform::Menu& menu, std::string_view id) {
  platform::MenuItem* item = find_in(menu.items, id);
  if (item == nullptr || !item->checked) return false;
  item->checked = !*item->checked;
  return true;
}

}  // namespace veltro::shell
