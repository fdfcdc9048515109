#pragma once
// Notification text for a freedesktop notification server: a server that advertises "body-markup"
// reads markup in what it shows, so the page's text is escaped for it and goes as it is otherwise.
#include <string>
#include <string_view>

namespace veltro::linux_backend {

inline constexpr std::string_view body_markup = "body-markup";

std::string server_text(std::string_view text, bool markup);

}  // namespace veltro::linux_backend
