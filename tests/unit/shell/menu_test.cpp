// What the shell does to a menu itself: finds its items and turns a chosen check item over.
#include "shell/menu.h"

#include <gtest/gtest.h>

namespace veltro::shell {
namespace {

TEST(Menu, ChoosingACheckItemTogglesIt) {
  platform::Menu menu{{{.id = "mute", .text = "Mute", .checked = false}, {.id = "quit", .text = "Quit"}}};
  EXPECT_TRUE(toggle_menu_item(menu, "mute"));
  EXPECT_EQ(menu.items[0].checked, true);
  EXPECT_TRUE(toggle_menu_item(menu, "mute"));
  EXPECT_EQ(menu.items[0].checked, false);
  EXPECT_FALSE(toggle_menu_item(menu, "quit"));
  EXPECT_FALSE(menu.items[1].checked);
  EXPECT_FALSE(toggle_menu_item(menu, "gone"));
}

}  // namespace
}  // namespace veltro::shell
