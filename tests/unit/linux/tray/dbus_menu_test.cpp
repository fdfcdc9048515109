// Menus as com.canonical.dbusmenu lays them out: numbering, the properties of each kind of item, and
// the parts of the layout a host asks for.
#include "linux/tray/dbus_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/glib_ptr.h"
#include "platform/menu_model.h"

namespace veltro::linux_backend {
namespace {

// Sinks the floating reference of a fresh variant and frees it on return; null becomes "(none)".
// FALSE leaves type annotations out at the top level, but a value boxed in a variant still has
// them, which is why childless items read "@av []" while an outermost empty list reads "[]".
std::string printed(GVariant* value) {
  if (value == nullptr) return "(none)";
  g_ptr<GVariant> held{g_variant_ref_sink(value)};
  g_ptr<gchar> text{g_variant_print(held.get(), FALSE)};
  return text.get();
}

// Covers each kind of item once: an underscore in the text, a submenu, a checked item, a separator
// and a disabled item. "Recording" and the separator have no id, so only their numbers tell them
// apart.
platform::Menu sample() {
  return {{
      {.id = "show",
       .text = "Show_window",
       .accelerator = platform::Accelerator{.ctrl = true, .shift = true, .key = "S"}},
      {.text = "Recording",
       .has_submenu = true,
       .submenu = {{.id = "pause", .text = "Pause", .checked = true},
                   {.separator = true},
                   {.id = "stop", .text = "Stop", .enabled = false}}},
      {.id = "quit", .text = "Quit", .accelerator = platform::Accelerator{.ctrl = true, .key = ","}},
  }};
}

// An item is numbered before its children and the children before the next sibling: "Recording" is
// 2, its three entries are 3 to 5, and "Quit" follows as 6.
TEST(DbusMenu, NumbersItemsDepthFirstFromOne) {
  const platform::Menu menu = sample();
  const std::pair<std::int32_t, std::string> cases[] = {
      {1, "show"}, {2, ""}, {3, "pause"}, {5, "stop"}, {6, "quit"},
  };
  for (const auto& [id, item] : cases) {
    ASSERT_NE(dbus_menu_item(menu, id), nullptr) << id;
    EXPECT_EQ(dbus_menu_item(menu, id)->id, item) << id;
  }
  // A separator takes a number too; skipping it would shift "Stop" to 4 and "Quit" to 5.
  EXPECT_TRUE(dbus_menu_item(menu, 4)->separator);
  // 0 stands for the menu itself, which is no item, and 7 is one past the last.
  for (std::int32_t outside : {0, 7, -1}) EXPECT_EQ(dbus_menu_item(menu, outside), nullptr) << outside;
}

TEST(DbusMenu, LaysOutTheWholeMenuOrPartOfIt) {
  const platform::Menu menu = sample();
  const std::vector<std::string> all;
  const std::vector<std::string> labels = {"label"};
  struct Case {
    std::int32_t parent;
    std::int32_t depth;
    const std::vector<std::string>& names;
    std::string layout;
  };
  // An empty list of names asks for all properties. Depth -1 takes the whole subtree, 0 the parent
  // alone and 1 its direct children. Properties at their defaults are left out, so 'enabled'
  // appears only when false. An underscore is doubled to show as itself, the key "S" becomes 's'
  // and "," becomes 'comma'. A separator asked only for its label keeps its place with no
  // properties.
  const Case cases[] = {
      {0, -1, all,
       "(0, {'children-display': <'submenu'>}, "
       "[<(1, {'label': <'Show__window'>, 'shortcut': <[['Control', 'Shift', 's']]>}, @av [])>, "
       "<(2, {'label': <'Recording'>, 'children-display': <'submenu'>}, "
       "[<(3, {'label': <'Pause'>, 'toggle-type': <'checkmark'>, 'toggle-state': <1>}, @av [])>, "
       "<(4, {'type': <'separator'>}, @av [])>, "
       "<(5, {'label': <'Stop'>, 'enabled': <false>}, @av [])>])>, "
       "<(6, {'label': <'Quit'>, 'shortcut': <[['Control', 'comma']]>}, @av [])>])"},
      {0, 1, labels,
       "(0, {}, [<(1, {'label': <'Show__window'>}, @av [])>, <(2, {'label': <'Recording'>}, @av [])>, "
       "<(6, {'label': <'Quit'>}, @av [])>])"},
      {2, -1, labels,
       "(2, {'label': <'Recording'>}, [<(3, {'label': <'Pause'>}, @av [])>, <(4, @a{sv} {}, @av [])>, "
       "<(5, {'label': <'Stop'>}, @av [])>])"},
      {2, 0, labels, "(2, {'label': <'Recording'>}, [])"},
      {9, -1, all, "(none)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(printed(dbus_menu_layout(menu, c.parent, c.depth, c.names)), c.layout) << c.parent << "/" << c.depth;
  // The root exists even for a menu without items, so parent 0 still gets a layout, with no
  // children.
  EXPECT_EQ(printed(dbus_menu_layout(platform::Menu{}, 0, -1, all)), "(0, {'children-display': <'submenu'>}, [])");
}

TEST(DbusMenu, GroupPropertiesLeaveOutUnknownNumbers) {
  const platform::Menu menu = sample();
  const std::int32_t ids[] = {5, 42, 3};
  const std::vector<std::string> names = {"enabled", "toggle-state"};
  // The answer follows the order of the ids asked for. Item 5 is not checkable and item 3 is
  // enabled, so each shows just the one property that differs from its default.
  EXPECT_EQ(printed(dbus_menu_group_properties(menu, ids, names)),
            "[(5, {'enabled': <false>}), (3, {'toggle-state': <1>})]");
}

}  // namespace
}  // namespace veltro::linux_backend
