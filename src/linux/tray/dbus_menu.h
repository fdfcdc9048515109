#pragma once
// A menu in the shape com.canonical.dbusmenu sends it: numbered nodes with their properties. The
// root is node 0; the items are numbered from 1 in depth-first order, separators included, so a
// number names the same item for as long as the menu is unchanged (each change is a new revision).
// And the menu object itself, as a host reads it and clicks its items.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "linux/glib_ptr.h"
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

// A menu exported at `path` of the connection, answering from the menu it was last given. Main thread:
// the connection dispatches there. A click, alone (Event) or in a group (EventGroup), on an item the
// menu shows as choosable (not the root, a separator, a submenu or a disabled item) calls `chosen`
// with the item's id once the call is answered; `chosen` must not destroy the menu (defer what may).
class DbusMenu {
 public:
  using Chosen = std::function<void(const std::string& item_id)>;

  DbusMenu(GDBusConnection* connection, std::string path, platform::Menu menu, Chosen chosen);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // A new revision, which the hosts hear of (LayoutUpdated) and ask for.
  void update(platform::Menu menu);

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) noexcept;
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                               GError** error, gpointer) noexcept;
  void answer(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void answer_layout(GVariant* parameters, GDBusMethodInvocation* invocation);
  void answer_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation);
  void answer_property(GVariant* parameters, GDBusMethodInvocation* invocation);
  void answer_event_group(GVariant* parameters, GDBusMethodInvocation* invocation);
  void choose(std::int32_t id);

  g_ptr<GDBusConnection> connection_;
  std::string path_;
  platform::Menu menu_;
  Chosen chosen_;
  std::uint32_t revision_ = 1;
  guint registration_ = 0;
};

}  // namespace veltro::linux_backend
