// The web view's context menu keeps only what works in a window of ours.
#include "shell/policy/context_menu.h"

#include <gtest/gtest.h>

#include <string_view>

namespace veltro::shell {
namespace {

// Runs decide_menu_item over a table of item, link and developer tools flag. The link matters for
// opening a new window, the flag for inspecting an element.
TEST(ContextMenu, ItemsThatWorkHereStay) {
  struct Case {
    MenuItem item;
    std::string_view link;
    bool developer_tools;
    MenuDecision expected;
  };
  // Links go to the browser for http and https only, whatever the case of the scheme. The httpx
  // row catches a comparison by prefix. The open_other_in_new_window row has a web link and
  // developer tools on, and is removed all the same.
  const Case cases[] = {
      {MenuItem::open_link_in_new_window, "https://example.test/a", false, MenuDecision::open_in_browser},
      {MenuItem::open_link_in_new_window, "HTTP://example.test/", false, MenuDecision::open_in_browser},
      {MenuItem::open_link_in_new_window, "mailto:a@example.test", false, MenuDecision::remove},
      {MenuItem::open_link_in_new_window, "veltro-app://localhost/index.html", false, MenuDecision::remove},
      {MenuItem::open_link_in_new_window, "javascript:void(0)", false, MenuDecision::remove},
      {MenuItem::open_link_in_new_window, "httpx://example.test/", false, MenuDecision::remove},
      {MenuItem::open_other_in_new_window, "https://example.test/a.png", true, MenuDecision::remove},
      {MenuItem::inspect_element, "", true, MenuDecision::keep},
      {MenuItem::inspect_element, "", false, MenuDecision::remove},
      {MenuItem::other, "https://example.test/", false, MenuDecision::keep},
  };
  for (const auto& [item, link, developer_tools, expected] : cases) {
    // The enum is printed as its number, since it has no stream output of its own here.
    EXPECT_EQ(decide_menu_item(item, link, developer_tools), expected)
        << static_cast<int>(item) << " " << link << " " << developer_tools;
  }
}

}  // namespace
}  // namespace veltro::shell
