#pragma once
// Where a window the page asks for (a link with a new-window target, window.open) opens.
#include <string_view>

#include "shell/access_control.h"

namespace veltro::shell {

enum class NewWindow {
  in_app,      // one of our own pages: a window of ours, as the page asked
  in_browser,  // a web page elsewhere: the user's default browser, never a window that could pose as ours
  refused,     // any other scheme
};

NewWindow new_window_for(const AccessControl& access, std::string_view url);

}  // namespace veltro::shell
