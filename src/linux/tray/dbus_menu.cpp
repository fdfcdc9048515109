#include "linux/tray/dbus_menu.h"

#include <algorithm>

#include "shell/accelerator.h"

namespace veltro::linux_backend {

namespace {

// A node reached by number: the item (null for the root) and the children under it.
struct Node {
  const platform::MenuItem* item = nullptr;
  const std::vector<platform::MenuItem>* children = nullptr;
  std::int32_t id = 0;
};

// Walks depth-first, numbering as it goes; `next` is the number of the first item in `items`.
bool find_node(const std::vector<platform::MenuItem>& items, std::int32_t wanted, std::int32_t& next, Node& found) {
  for (const auto& item : items) {
    const std::int32_t id = next++;
    if (id == wanted) {
      found = {&item, &item.submenu, id};
      return true;
    }
    if (find_node(item.submenu, wanted, next, found)) return true;
  }
  return false;
}

std::int32_t count_items(const std::vector<platform::MenuItem>& items) {
  std::int32_t count = 0;
  for (const auto& item : items) count += 1 + count_items(item.submenu);
  return count;
}

std::optional<Node> node(const platform::Menu& menu, std::int32_t id) {
  if (id == 0) return Node{nullptr, &menu.items, 0};
  std::int32_t next = 1;
  Node found;
  if (id < 0 || !find_node(menu.items, id, next, found)) return std::nullopt;
  return found;
}

bool wanted(std::span<const std::string> names, std::string_view name) {
  return names.empty() || std::ranges::find(names, name) != names.end();
}

// Underscores mark mnemonics in dbusmenu labels: a page's text shows them as written.
std::string label_text(std::string_view text) {
  std::string label;
  for (char c : text) {
    label += c;
    if (c == '_') label += '_';
  }
  return label;
}

GVariant* shortcut(const platform::Accelerator& accelerator) {
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  if (accelerator.ctrl) g_variant_builder_add(&keys, "s", "Control");
  if (accelerator.shift) g_variant_builder_add(&keys, "s", "Shift");
  if (accelerator.alt) g_variant_builder_add(&keys, "s", "Alt");
  if (accelerator.super) g_variant_builder_add(&keys, "s", "Super");
  g_variant_builder_add(&keys, "s", shell::keysym_name(accelerator.key).c_str());
  GVariantBuilder chords;
  g_variant_builder_init(&chords, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&chords, g_variant_builder_end(&keys));
  return g_variant_builder_end(&chords);
}

GVariant* root_properties(std::span<const std::string> names) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (wanted(names, "children-display"))
    g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
  return g_variant_builder_end(&properties);
}

GVariant* properties_of(const Node& at, std::span<const std::string> names) {
  return at.item ? dbus_menu_item_properties(*at.item, names) : root_properties(names);
}

// Each child numbered in turn: a child's number follows all of its elder siblings' descendants.
GVariant* layout_of(const Node& at, std::int32_t depth, std::span<const std::string> names) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (depth != 0) {
    std::int32_t next = at.id + 1;
    for (const auto& child : *at.children) {
      Node child_node{&child, &child.submenu, next};
      g_variant_builder_add(&children, "v", layout_of(child_node, depth < 0 ? depth : depth - 1, names));
      next += 1 + count_items(child.submenu);
    }
  }
  return g_variant_new("(i@a{sv}@av)", at.id, properties_of(at, names), g_variant_builder_end(&children));
}

}  // namespace

const platform::MenuItem* dbus_menu_item(const platform::Menu& menu, std::int32_t id) {
  auto found = node(menu, id);
  return found ? found->item : nullptr;
}

GVariant* dbus_menu_layout(const platform::Menu& menu, std::int32_t parent, std::int32_t depth,
                           std::span<const std::string> names) {
  auto found = node(menu, parent);
  return found ? layout_of(*found, depth, names) : nullptr;
}

GVariant* dbus_menu_group_properties(const platform::Menu& menu, std::span<const std::int32_t> ids,
                                     std::span<const std::string> names) {
  GVariantBuilder group;
  g_variant_builder_init(&group, G_VARIANT_TYPE("a(ia{sv})"));
  for (std::int32_t id : ids) {
    if (auto found = node(menu, id)) g_variant_builder_add(&group, "(i@a{sv})", id, properties_of(*found, names));
  }
  return g_variant_builder_end(&group);
}

GVariant* dbus_menu_item_properties(const platform::MenuItem& item, std::span<const std::string> names) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  const auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name))
      g_variant_builder_add(&properties, "{sv}", name, value);
    else
      g_variant_unref(g_variant_ref_sink(value));
  };
  if (item.separator) {
    add("type", g_variant_new_string("separator"));
    return g_variant_builder_end(&properties);
  }
  add("label", g_variant_new_string(label_text(item.text).c_str()));
  if (!item.enabled) add("enabled", g_variant_new_boolean(false));
  if (item.checked) {
    add("toggle-type", g_variant_new_string("checkmark"));
    add("toggle-state", g_variant_new_int32(*item.checked ? 1 : 0));
  }
  if (item.accelerator) add("shortcut", shortcut(*item.accelerator));
  if (item.has_submenu) add("children-display", g_variant_new_string("submenu"));
  return g_variant_builder_end(&properties);
}

}  // namespace veltro::linux_backend
