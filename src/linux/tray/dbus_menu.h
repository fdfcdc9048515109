#pragma once
// A menu in the shape com.canonical.dbusmenu sends it: numbered nodes with their properties. The
// root is node 0; the items are numbered from 1 in depth-first order, separators included, so a
// number names the same item for as long as the menu is unchanged (each change is a new revision).
#include <gio/gio.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/menu_model.h"

namespace veltro::linux_backend {

// The item with this number, null for the root and for numbers beyond the menu.
const platform::MenuItem* dbus_menu_item(const platform::Menu& menu, std::int32_t id);

// "(ia{sv}av)": node `parent` and its children `depth` levels down (-1: all), each with the
// properties named (all when none are); null when there is no such node. A new floating reference.
GVariant* dbus_menu_layout(const platform::Menu& menu, std::int32_t parent, std::int32_t depth,
                           std::span<const std::string> names);

// "a(ia{sv})": the properties named of the nodes numbered (unknown numbers left out). Floating.
GVariant* dbus_menu_group_properties(const platform::Menu& menu, std::span<const std::int32_t> ids,
                                     std::span<const std::string> names);

// "a{sv}": one item's properties, only those that differ from the protocol's defaults. Floating.
GVariant* dbus_menu_item_properties(const platform::MenuItem& item, std::span<const std::string> names);

}  // namespace veltro::linux_backend
