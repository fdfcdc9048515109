#include "shell/menu.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "base/ascii.h"

namespace veltro::shell {

namespace {

constexpr std::array named_keys = {"Backspace", "Tab",    "Enter",    "Escape", "Space", "Delete", "Insert", "Home",
                                   "End",       "PageUp", "PageDown", "Up",     "Down",  "Left",   "Right",  "Plus"};

std::optional<std::string> key_name(std::string_view text) {
  if (text.size() == 1 && text[0] > 0x20 && text[0] < 0x7f && text[0] != '+')
    return std::string(1, ascii_upper(text[0]));
  for (std::string_view name : named_keys)
    if (equals_ignoring_ascii_case(text, name)) return std::string(name);
  int number = 0;
  if (text.size() >= 2 && text.size() <= 3 && ascii_upper(text[0]) == 'F' && text[1] != '0') {
    auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
    if (error == std::errc{} && end == text.data() + text.size() && number >= 1 && number <= 24)
      return "F" + std::to_string(number);
  }
  return std::nullopt;
}

constexpr std::pair<std::string_view, std::string_view> keysyms[] = {
    {"Enter", "Return"},
    {"Backspace", "BackSpace"},
    {"Space", "space"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Plus", "plus"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"\\", "backslash"},
    {"-", "minus"},
    {"=", "equal"},
    {"`", "grave"},
    {"!", "exclam"},
    {"@", "at"},
    {"#", "numbersign"},
    {"$", "dollar"},
    {"%", "percent"},
    {"^", "asciicircum"},
    {"&", "ampersand"},
    {"*", "asterisk"},
    {"(", "parenleft"},
    {")", "parenright"},
    {"_", "underscore"},
    {"{", "braceleft"},
    {"}", "braceright"},
    {"|", "bar"},
    {":", "colon"},
    {"\"", "quotedbl"},
    {"<", "less"},
    {">", "greater"},
    {"?", "question"},
    {"~", "asciitilde"},
};

// The flag a modifier's name sets, null for a name that is none.
bool platform::Accelerator::*modifier_flag(std::string_view name) {
  for (auto spelling : {"Ctrl", "Control", "CmdOrCtrl", "CommandOrControl"})
    if (equals_ignoring_ascii_case(name, spelling)) return &platform::Accelerator::ctrl;
  if (equals_ignoring_ascii_case(name, "Shift")) return &platform::Accelerator::shift;
  for (auto spelling : {"Alt", "Option"})
    if (equals_ignoring_ascii_case(name, spelling)) return &platform::Accelerator::alt;
  for (auto spelling : {"Super", "Meta", "Cmd", "Command"})
    if (equals_ignoring_ascii_case(name, spelling)) return &platform::Accelerator::super;
  return nullptr;
}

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

Result<platform::Accelerator> parse_accelerator(std::string_view text) {
  const auto refuse = [&](std::string_view why) {
    return fail("invalid accelerator `" + std::string(text) + "`: " + std::string(why));
  };
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // "Ctrl++" ends in two empty parts: its key is the plus sign.
  if (parts.size() >= 3 && parts.back().empty() && parts[parts.size() - 2].empty()) {
    parts.pop_back();
    parts.back() = "Plus";
  }
  platform::Accelerator accelerator;
  for (std::size_t index = 0; index + 1 < parts.size(); ++index) {
    auto flag = modifier_flag(parts[index]);
    if (flag == nullptr) return refuse("unknown modifier `" + std::string(parts[index]) + "`");
    if (accelerator.*flag) return refuse("modifier `" + std::string(parts[index]) + "` given twice");
    accelerator.*flag = true;
  }
  if (parts.back().empty()) return refuse("no key");
  auto key = key_name(parts.back());
  if (!key) return refuse("unknown key `" + std::string(parts.back()) + "`");
  accelerator.key = std::move(*key);
  return accelerator;
}

std::string keysym_name(std::string_view key) {
  for (auto [ours, keysym] : keysyms)
    if (key == ours) return std::string(keysym);
  if (key.size() == 1) return std::string(1, ascii_lower(key[0]));
  return std::string(key);  // F1..F24, Tab, Escape, Delete, Insert, Home, End and the arrows share our names
}

std::string accelerator_text(const platform::Accelerator& accelerator) {
  std::string text;
  if (accelerator.ctrl) text += "Ctrl+";
  if (accelerator.shift) text += "Shift+";
  if (accelerator.alt) text += "Alt+";
  if (accelerator.super) text += "Super+";
  return text + accelerator.key;
}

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
