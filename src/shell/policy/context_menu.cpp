#include "shell/policy/context_menu.h"

#include "base/ascii.h"

namespace veltro::shell {

MenuDecision decide_menu_item(MenuItem item, std::string_view link_url, bool developer_tools) {
  switch (item) {
    // A window of ours has no address bar nor tabs: a link elsewhere is for the user's browser.
    case MenuItem::open_link_in_new_window: {
      bool web =
          starts_with_ignoring_ascii_case(link_url, "http://") || starts_with_ignoring_ascii_case(link_url, "https://");
      return web ? MenuDecision::open_in_browser : MenuDecision::remove;
    }
    case MenuItem::open_other_in_new_window: return MenuDecision::remove;
    case MenuItem::inspect_element: return developer_tools ? MenuDecision::keep : MenuDecision::remove;
    case MenuItem::other: break;
  }
  return MenuDecision::keep;
}

}  // namespace veltro::shell
