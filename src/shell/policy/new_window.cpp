/*
 * Sorts a requested address into a window of ours, the user's browser or a refusal, asking the
 * access control before looking at the scheme, since an admitted origin may itself be a web
 * address.
 */
#include "shell/policy/new_window.h"

namespace veltro::shell {

namespace {

bool starts_with_scheme(std::string_view url, std::string_view scheme) {
  // The colon must follow at once, so "https:" does not pass for "http".
  if (url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

}  // namespace

NewWindow new_window_for(const AccessControl& access, std::string_view url) {
  if (access.admits_origin(url)) return NewWindow::in_app;
  if (starts_with_scheme(url, "http") || starts_with_scheme(url, "https")) return NewWindow::in_browser;
  return NewWindow::refused;
}

}  // namespace veltro::shell
