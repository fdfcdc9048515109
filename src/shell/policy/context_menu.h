#pragma once
// Which of the web view's own context-menu items stay: those that do something in a window of ours.
#include <string_view>

namespace veltro::shell {

// The web view's items this decision treats apart; every other item (copy, paste, spelling, reload,
// media controls, the download items, which save as any download does) works as in a browser tab.
enum class MenuItem {
  open_link_in_new_window,
  open_other_in_new_window,  // an image, frame, video or audio file alone in a new window
  inspect_element,
  other,
};

enum class MenuDecision {
  keep,
  remove,
  open_in_browser,  // replaced by "Open Link in Browser"
};

// Any thread. `link_url` is the link under the pointer (empty when none); `developer_tools` whether
// this build is a development build.
MenuDecision decide_menu_item(MenuItem item, std::string_view link_url, bool developer_tools);

}  // namespace veltro::shell
